// The core's events a window reacts to reach it for the view's whole life.
// The handlers are those of the last drawing: registration happens once, for the handlers the
// first drawing gave, and a handler always sees current values instead of those captured when
// it was registered.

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
  // The window manager's close requests, held back from the window.
  onCloseRequested(event: { preventDefault(): void }): void;
}

type Handlers = Partial<CoreEventHandlers>;

function register(on: { current: Handlers }, given: Handlers): Array<Promise<Unlisten>> {
  const registrations: Array<Promise<Unlisten>> = [];
  const add = (registration: Promise<Unlisten>) => registrations.push(registration);
  if (given.onReceipt) add(listenToCore(RECEIPT_CREATED_EVENT, (p) => on.current.onReceipt?.(p)));
  if (given.onImportProgress) {
    add(listenToCore(IMPORT_PROGRESS_EVENT, (p) => on.current.onImportProgress?.(p)));
  }
  if (given.onSourceError) add(listenToCore(SOURCE_ERROR_EVENT, (p) => on.current.onSourceError?.(p)));
  if (given.onTaskActivity) add(listenToCore(TASK_ACTIVITY_EVENT, (p) => on.current.onTaskActivity?.(p)));
  if (given.onSettingsUpdated) {
    add(listenToCore(SETTINGS_UPDATED_EVENT, (p) => on.current.onSettingsUpdated?.(p)));
  }
  if (given.onPricingUpdated) add(listenToCore(PRICING_UPDATED_EVENT, () => on.current.onPricingUpdated?.()));
  if (given.onOpenLedger) add(listenToCore(OPEN_LEDGER_EVENT, () => on.current.onOpenLedger?.()));
  if (given.onOpenSettings) add(listenToCore(OPEN_SETTINGS_EVENT, () => on.current.onOpenSettings?.()));
  if (given.onNavigateWorkspace) {
    add(listenToCore(NAVIGATE_WORKSPACE_EVENT, (p) => on.current.onNavigateWorkspace?.(p)));
  }
  if (given.onCloseRequested) add(appWindow.onCloseRequested((e) => on.current.onCloseRequested?.(e)));
  return registrations;
}

export function useCoreEvents(handlers: Handlers): void {
  const latest = useRef(handlers);
  useLayoutEffect(() => {
    latest.current = handlers;
  });

  useEffect(() => {
    const registrations = register(latest, latest.current);
    return () => {
      for (const registration of registrations) {
        registration.then(
          (remove) => remove(),
          () => {},
        );
      }
    };
  }, []);
}
