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
import type { BridgeEvent, HistoryScope, ReceiptQuery } from './types';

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

function answer(cmd: string, args: Args, now: number, page: SamplePage): unknown {
  switch (cmd) {
    case 'get_dashboard':
      return sampleDashboard(now);
    case 'get_monitor_data':
      return sampleMonitorData(now);
    case 'list_receipts':
      return sampleReceiptPage(args?.query as ReceiptQuery, now);
    case 'initialize_history':
      return sampleJob(args?.scope as HistoryScope, 'initial', now);
    case 'reimport_history':
      return sampleJob(sampleSettings.historyScope, 'incremental', now);
    case 'rebuild_history':
      return sampleJob(sampleSettings.historyScope, 'rebuild', now);
    case 'cancel_history_import':
      return true;
    case 'check_for_update':
      return sampleUpdateCheck(now);
    case 'download_update':
      return sampleDownload(String(args?.version));
    case 'plugin:app|version':
      return PAGE_VERSION;
    case 'open_workspace':
      page.show(`?view=${String(args?.view)}`);
      return null;
    case 'close_workspace':
      page.show('');
      return null;
    default:
      // Saving, syncing, sounds and window operations: nothing to keep and nothing to answer.
      return null;
  }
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
