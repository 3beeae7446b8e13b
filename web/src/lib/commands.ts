// One wrapper per core command: it invokes the command with exactly the argument object shown
// and resolves with its answer (rejects with its error text).

import { invoke } from './bridge';
import type { CommandArgs, CommandName, CommandReplies } from './generated/commands';
import type {
  AppSettings,
  Dashboard,
  DownloadResult,
  HistoryScope,
  ImportProgress,
  MonitorData,
  ReceiptPage,
  ReceiptQuery,
  UpdateCheckResult,
} from './types';

// The command's name, argument object and answer are the bridge table's (./generated/commands).
function call<C extends CommandName>(cmd: C, args: CommandArgs[C]): Promise<CommandReplies[C]> {
  return invoke<CommandReplies[C]>(cmd, args);
}

// The core answers null for these; the page treats the answer as nothing.
async function callVoid<C extends CommandName>(cmd: C, args: CommandArgs[C]): Promise<void> {
  await call(cmd, args);
}

export const getDashboard = (): Promise<Dashboard> => call('get_dashboard', undefined);

export const getMonitorData = (): Promise<MonitorData> => call('get_monitor_data', undefined);

export const saveMonitorPosition = (x: number, y: number): Promise<void> =>
  callVoid('save_monitor_position', { x, y });

export const refreshPricing = (): Promise<void> => callVoid('refresh_pricing', undefined);

export const listReceipts = (query: ReceiptQuery): Promise<ReceiptPage> =>
  call('list_receipts', {
    query: { page: query.page, pageSize: query.pageSize, project: query.project },
  });

export const initializeHistory = (
  scope: HistoryScope,
  includeTitles: boolean,
): Promise<ImportProgress> => call('initialize_history', { scope, includeTitles });

export const saveSettings = (settings: AppSettings): Promise<void> =>
  callVoid('save_settings', { settings });

export const syncAutostart = (enabled: boolean): Promise<void> =>
  callVoid('sync_autostart', { enabled });

export const openWorkspace = (view: 'ledger' | 'settings'): Promise<void> =>
  callVoid('open_workspace', { view });

export const closeWorkspace = (): Promise<void> => callVoid('close_workspace', undefined);

// One sound effect by its name ("modern-print-start"); lib/sound decides when one plays.
export const sendSoundEffect = (effect: string): Promise<void> =>
  callVoid('play_sound', { effect });

// The framework's own question, not one of the core's commands.
export const getAppVersion = (): Promise<string> => invoke<string>('plugin:app|version');

export const reimportHistory = (): Promise<ImportProgress> => call('reimport_history', undefined);

export const rebuildHistory = (): Promise<ImportProgress> => call('rebuild_history', undefined);

export const cancelHistoryImport = (): Promise<boolean> =>
  call('cancel_history_import', undefined);

export const checkForUpdate = (): Promise<UpdateCheckResult> =>
  call('check_for_update', undefined);

export const downloadUpdate = (version: string): Promise<DownloadResult> =>
  call('download_update', { version });

export const installUpdate = (version: string): Promise<void> =>
  callVoid('install_update', { version });
