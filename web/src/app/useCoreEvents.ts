// Inside the shell, the core's events reach the window for the view's whole life. The handlers
// are those of the last drawing: registration happens once, and a handler always sees current
// values instead of those captured when it was registered.

import { useEffect, useLayoutEffect, useRef } from 'react';
import { appWindow, listen, type Unlisten } from '../lib/bridge';
import {
  IMPORT_PROGRESS_EVENT,
  NAVIGATE_WORKSPACE_EVENT,
  OPEN_LEDGER_EVENT,
  OPEN_SETTINGS_EVENT,
  PRICING_UPDATED_EVENT,
  RECEIPT_CREATED_EVENT,
  SETTINGS_UPDATED_EVENT,
  SOURCE_ERROR_EVENT,
  TASK_ACTIVITY_EVENT,
} from '../lib/events';
import type { AppSettings, ImportProgress, Receipt, TaskActivity } from '../lib/types';

export interface CoreEventHandlers {
  onReceipt(receipt: Receipt): void;
  onImportProgress(job: ImportProgress): void;
  onSourceError(message: string): void;
  onTaskActivity(activity: TaskActivity): void;
  onSettingsUpdated(settings: AppSettings): void;
  onPricingUpdated(): void;
  onOpenLedger(): void;
  onOpenSettings(): void;
  onNavigateWorkspace(page: string): void;
  onCloseRequested(event: { preventDefault(): void }): void;
}

// `watchClose`: the window holds back the window manager's close requests and hands them to
// `onCloseRequested`.
export function useCoreEvents(inShell: boolean, watchClose: boolean, handlers: CoreEventHandlers): void {
  const latest = useRef(handlers);
  useLayoutEffect(() => {
    latest.current = handlers;
  });

  useEffect(() => {
    if (!inShell) return;
    const on = latest;
    const registrations: Array<Promise<Unlisten>> = [
      listen<Receipt>(RECEIPT_CREATED_EVENT, (e) => on.current.onReceipt(e.payload)),
      listen<ImportProgress>(IMPORT_PROGRESS_EVENT, (e) => on.current.onImportProgress(e.payload)),
      listen<string>(SOURCE_ERROR_EVENT, (e) => on.current.onSourceError(e.payload)),
      listen<TaskActivity>(TASK_ACTIVITY_EVENT, (e) => on.current.onTaskActivity(e.payload)),
      listen<AppSettings>(SETTINGS_UPDATED_EVENT, (e) => on.current.onSettingsUpdated(e.payload)),
      listen<null>(PRICING_UPDATED_EVENT, () => on.current.onPricingUpdated()),
      listen<null>(OPEN_LEDGER_EVENT, () => on.current.onOpenLedger()),
      listen<null>(OPEN_SETTINGS_EVENT, () => on.current.onOpenSettings()),
      listen<string>(NAVIGATE_WORKSPACE_EVENT, (e) => on.current.onNavigateWorkspace(e.payload)),
    ];
    if (watchClose) {
      registrations.push(appWindow.onCloseRequested((event) => on.current.onCloseRequested(event)));
    }
    return () => {
      for (const registration of registrations) {
        registration.then(
          (remove) => remove(),
          () => {},
        );
      }
    };
  }, [inShell, watchClose]);
}
