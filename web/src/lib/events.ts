// The events the core sends to the pages, by name, and the payload each one carries: the one
// list of them on the page's side of the bridge. The table both sides are checked against is
// ./bridge-contract.json. (The window's own events are the bridge's: MOVED_EVENT and
// CLOSE_REQUESTED_EVENT in ./bridge.)
import { listen, type Unlisten } from './bridge';
import type { AppSettings, ImportProgress, Receipt, TaskActivity } from './types';

export const RECEIPT_CREATED_EVENT = 'receipt-created';
export const IMPORT_PROGRESS_EVENT = 'import-progress';
export const TASK_ACTIVITY_EVENT = 'task-activity';
export const SOURCE_ERROR_EVENT = 'source-error';
export const SETTINGS_UPDATED_EVENT = 'settings-updated';
export const PRICING_UPDATED_EVENT = 'pricing-updated';
export const USAGE_UPDATED_EVENT = 'usage-updated';
export const OPEN_LEDGER_EVENT = 'open-ledger';
export const OPEN_SETTINGS_EVENT = 'open-settings';
export const NAVIGATE_WORKSPACE_EVENT = 'navigate-workspace';
export const MONITOR_ORIENTATION_EVENT = 'monitor-orientation';
export const MONITOR_WINDOW_ERROR_EVENT = 'monitor-window-error';

export interface CoreEventPayloads {
  // A Receipt the live watcher has just stored.
  [RECEIPT_CREATED_EVENT]: Receipt;
  // At each step of a history import.
  [IMPORT_PROGRESS_EVENT]: ImportProgress;
  // How many session logs have a turn open.
  [TASK_ACTIVITY_EVENT]: TaskActivity;
  // The text of a failure to watch or read the session logs.
  [SOURCE_ERROR_EVENT]: string;
  // The settings, after they were saved.
  [SETTINGS_UPDATED_EVENT]: AppSettings;
  // After the price list changed.
  [PRICING_UPDATED_EVENT]: null;
  // After a live quota snapshot was stored as the newest.
  [USAGE_UPDATED_EVENT]: null;
  // The tray asks for the ledger or the settings.
  [OPEN_LEDGER_EVENT]: null;
  [OPEN_SETTINGS_EVENT]: null;
  // 'ledger' or 'settings': the workspace window is to show that page.
  [NAVIGATE_WORKSPACE_EVENT]: string;
  // false, when the taskbar strip is first placed or its size changed.
  [MONITOR_ORIENTATION_EVENT]: boolean;
  // The text of a failure to keep the taskbar strip in place.
  [MONITOR_WINDOW_ERROR_EVENT]: string;
}

export type CoreEvent = keyof CoreEventPayloads;

// Listens to one of the core's events; resolves with the function that removes the listener.
export function listenToCore<E extends CoreEvent>(
  event: E,
  handler: (payload: CoreEventPayloads[E]) => void,
): Promise<Unlisten> {
  return listen<CoreEventPayloads[E]>(event, (e) => handler(e.payload));
}
