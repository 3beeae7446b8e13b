// The stand-in for the desktop shell in a plain browser, where the page is looked at and
// developed without the core: the commands answered from ./samples, one receipt announced as
// the page starts listening, window operations that change nothing, and the workspace window
// opened and closed in this same browser page by its address.

import type { ShellBridge } from './bridge';
import { RECEIPT_CREATED_EVENT } from './events';
import {
  PAGE_VERSION,
  sampleDashboard,
  sampleDownload,
  sampleJob,
  sampleMonitorData,
  sampleReceipt,
  sampleReceiptPage,
  sampleSettings,
  sampleUpdateCheck,
} from './samples';
import type { CommandArgs, CommandName, CommandReplies } from './generated/commands';
import type { BridgeEvent, HistoryScope } from './types';

// The browser page the sample shell runs in: its query, and a way to show the page at another
// query (empty: the page's own address without one).
export interface SamplePage {
  search: string;
  show(search: string): void;
}

type Args = Record<string, unknown> | undefined;
type Handler = (event: BridgeEvent<unknown>) => void;

// The window a page address belongs to, as the program opens its windows: the workspace's
// names the page it opens on, the strip's its view, and the `main` window's has no query.
function windowLabel(search: string): string {
  const view = new URLSearchParams(search).get('view');
  if (view === 'ledger' || view === 'settings') return 'workspace';
  if (view === 'taskbar-monitor') return 'taskbar-monitor';
  return 'main';
}

// The sample answer of each command of the bridge's table: a command added there has none until
// it is given one here. Saving, syncing and sounds keep nothing and answer nothing.
type SampleAnswers = {
  [C in CommandName]: (args: CommandArgs[C], now: number, page: SamplePage) => CommandReplies[C];
};
const answers: SampleAnswers = {
  get_dashboard: (_, now) => sampleDashboard(now),
  list_receipts: ({ query }, now) => sampleReceiptPage(query, now),
  get_monitor_data: (_, now) => sampleMonitorData(now),
  save_monitor_position: () => null,
  play_sound: () => null,
  close_workspace: (_, __, page) => {
    page.show('');
    return null;
  },
  sync_autostart: () => null,
  initialize_history: ({ scope }, now) => sampleJob(scope as HistoryScope, 'initial', now),
  reimport_history: (_, now) => sampleJob(sampleSettings.historyScope, 'incremental', now),
  rebuild_history: (_, now) => sampleJob(sampleSettings.historyScope, 'rebuild', now),
  cancel_history_import: () => true,
  save_settings: () => null,
  open_workspace: ({ view }, _, page) => {
    page.show(`?view=${view}`);
    return null;
  },
  refresh_pricing: () => null,
  check_for_update: (_, now) => sampleUpdateCheck(now),
  download_update: ({ version }) => sampleDownload(version),
  install_update: () => null,
};

function isCommand(cmd: string): cmd is CommandName {
  return Object.prototype.hasOwnProperty.call(answers, cmd);
}

function answer(cmd: string, args: Args, now: number, page: SamplePage): unknown {
  if (cmd === 'plugin:app|version') return PAGE_VERSION;
  // The window operations change nothing and answer nothing.
  if (!isCommand(cmd)) return null;
  const reply = answers[cmd] as (args: Args, now: number, page: SamplePage) => unknown;
  return reply(args, now, page);
}

export function sampleShell(page: SamplePage, clock: () => number = Date.now): ShellBridge {
  const listeners = new Map<string, Set<Handler>>();
  let receiptAnnounced = false;
  let eventId = 0;
  const emit = (event: string, payload: unknown) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, id: ++eventId, payload });
  };

  return {
    label: windowLabel(page.search),
    invoke: (cmd, args) => Promise.resolve(answer(cmd, args, clock(), page)),
    async listen(event, handler) {
      let handlers = listeners.get(event);
      if (!handlers) listeners.set(event, (handlers = new Set()));
      handlers.add(handler);
      if (event === RECEIPT_CREATED_EVENT && !receiptAnnounced) {
        receiptAnnounced = true;
        // After the listeners the page registers together, so the widget starts with a receipt
        // to print, as if the core had stored it just then.
        setTimeout(() => emit(RECEIPT_CREATED_EVENT, sampleReceipt(clock())), 0);
      }
      return async () => {
        handlers.delete(handler);
      };
    },
  };
}
