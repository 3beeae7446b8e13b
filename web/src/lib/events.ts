// The events the core sends to the pages, by name: the one list of them on the page's side of
// the bridge. The core's copy is src/records/page_events.h; tests/app/bridge_contract_test.cpp
// keeps the two the same. Each comment names the payload. (The window's own events are the
// bridge's: MOVED_EVENT and CLOSE_REQUESTED_EVENT in ./bridge.)

// A Receipt the live watcher has just stored.
export const RECEIPT_CREATED_EVENT = 'receipt-created';
// An ImportProgress, at each step of a history import.
export const IMPORT_PROGRESS_EVENT = 'import-progress';
// A TaskActivity: how many session logs have a turn open.
export const TASK_ACTIVITY_EVENT = 'task-activity';
// The text of a failure to watch or read the session logs.
export const SOURCE_ERROR_EVENT = 'source-error';
// The AppSettings, after they were saved.
export const SETTINGS_UPDATED_EVENT = 'settings-updated';
// null, after the price list changed.
export const PRICING_UPDATED_EVENT = 'pricing-updated';
// null, after the quota changed (nothing sends it yet; a quota refresh would).
export const USAGE_UPDATED_EVENT = 'usage-updated';
// null: the tray asks for the ledger or the settings.
export const OPEN_LEDGER_EVENT = 'open-ledger';
export const OPEN_SETTINGS_EVENT = 'open-settings';
// 'ledger' or 'settings': the workspace window is to show that page.
export const NAVIGATE_WORKSPACE_EVENT = 'navigate-workspace';
// false, when the taskbar strip is first placed or its size changed.
export const MONITOR_ORIENTATION_EVENT = 'monitor-orientation';
// The text of a failure to keep the taskbar strip in place.
export const MONITOR_WINDOW_ERROR_EVENT = 'monitor-window-error';
