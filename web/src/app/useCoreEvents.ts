// Inside the shell, the core's events reach the window for the view's whole life. The handlers
// are those of the last drawing: registration happens once, and a handler always sees current
// values instead of those captured when it was registered.

import { useEffect, useLayoutEffect, useRef } from 'react';
import { appWindow, type Unlisten } from '../lib/bridge';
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
  listenToCore,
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
      listenToCore(RECEIPT_CREATED_EVENT, (payload) => on.current.onReceipt(payload)),
      listenToCore(IMPORT_PROGRESS_EVENT, (payload) => on.current.onImportProgress(payload)),
      listenToCore(SOURCE_ERROR_EVENT, (payload) => on.current.onSourceError(payload)),
      listenToCore(TASK_ACTIVITY_EVENT, (payload) => on.current.onTaskActivity(payload)),
      listenToCore(SETTINGS_UPDATED_EVENT, (payload) => on.current.onSettingsUpdated(payload)),
      listenToCore(PRICING_UPDATED_EVENT, () => on.current.onPricingUpdated()),
      listenToCore(OPEN_LEDGER_EVENT, () => on.current.onOpenLedger()),
      listenToCore(OPEN_SETTINGS_EVENT, () => on.current.onOpenSettings()),
      listenToCore(NAVIGATE_WORKSPACE_EVENT, (payload) => on.current.onNavigateWorkspace(payload)),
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
