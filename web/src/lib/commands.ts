// One wrapper per core command: it invokes the command with exactly the argument object shown
// and resolves with its answer (rejects with its error text).

import { invoke } from './bridge';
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

// The core answers null for these; the page treats the answer as nothing.
async function callVoid(cmd: string, args?: Record<string, unknown>): Promise<void> {
  await invoke<unknown>(cmd, args);
}

export const getDashboard = (): Promise<Dashboard> =>
  invoke('get_dashboard');

export const getMonitorData = (): Promise<MonitorData> =>
  invoke('get_monitor_data');

export const saveMonitorPosition = (x: number, y: number): Promise<void> =>
  callVoid('save_monitor_position', { x, y });

export const refreshPricing = (): Promise<void> => callVoid('refresh_pricing');

export const listReceipts = (query: ReceiptQuery): Promise<ReceiptPage> =>
  invoke('list_receipts', { query: { page: query.page, pageSize: query.pageSize, project: query.project } });

export const initializeHistory = (
  scope: HistoryScope,
  includeTitles: boolean,
): Promise<ImportProgress> =>
  invoke('initialize_history', { scope, includeTitles });

export const saveSettings = (settings: AppSettings): Promise<void> =>
  callVoid('save_settings', { settings });

export const syncAutostart = (enabled: boolean): Promise<void> =>
  callVoid('sync_autostart', { enabled });

export const openWorkspace = (view: 'ledger' | 'settings'): Promise<void> =>
  callVoid('open_workspace', { view });

export const closeWorkspace = (): Promise<void> => callVoid('close_workspace');

// One sound effect by its name ("modern-print-start"); lib/sound decides when one plays.
export const sendSoundEffect = (effect: string): Promise<void> =>
  callVoid('play_sound', { effect });

export const getAppVersion = (): Promise<string> =>
  invoke('plugin:app|version');

export const reimportHistory = (): Promise<ImportProgress> =>
  invoke('reimport_history');

export const rebuildHistory = (): Promise<ImportProgress> =>
  invoke('rebuild_history');

export const cancelHistoryImport = (): Promise<boolean> =>
  invoke('cancel_history_import');

export const checkForUpdate = (): Promise<UpdateCheckResult> =>
  invoke('check_for_update');

export const downloadUpdate = (version: string): Promise<DownloadResult> =>
  invoke('download_update', { version });

export const installUpdate = (version: string): Promise<void> =>
  callVoid('install_update', { version });
