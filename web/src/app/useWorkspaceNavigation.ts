// Which page the `workspace` window shows and how it moves between its pages and closes.
// Leaving the settings page with unsaved changes, or closing the window then, waits for the
// user to confirm discarding them.

import { useCallback, useRef, useState } from 'react';
import { appWindow } from '../lib/bridge';
import { closeWorkspace } from '../lib/commands';
import type { SoundBase } from '../lib/sound';
import type { WorkspacePage } from './entry';

export interface PendingDiscard {
  action: 'close' | 'navigate';
  next?: WorkspacePage;
}

type Play = (base: SoundBase) => Promise<void>;

// Sets the workspace page and plays its sound; false when the page is already shown.
export async function switchWorkspacePage(
  current: WorkspacePage,
  next: WorkspacePage,
  setPage: (page: WorkspacePage) => void,
  play: Play,
): Promise<boolean> {
  if (next === current) return false;
  setPage(next);
  await play('page-open');
  return true;
}

export function useWorkspaceNavigation(initialPage: WorkspacePage, play: Play) {
  const [page, setPageState] = useState<WorkspacePage>(initialPage);
  const [pendingDiscard, setPendingDiscard] = useState<PendingDiscard | null>(null);
  // Copies for the event handlers, which must never see values captured at registration.
  const pageRef = useRef<WorkspacePage>(initialPage);
  const settingsDirty = useRef(false);
  const closingWorkspace = useRef(false);

  const setPage = useCallback((next: WorkspacePage) => {
    // The unsaved-changes flag belongs to the settings page that reported it.
    if (next !== 'settings') settingsDirty.current = false;
    pageRef.current = next;
    setPageState(next);
  }, []);

  const closeWorkspaceWithSound = useCallback(async () => {
    closingWorkspace.current = true;
    await play('page-close');
    // The window stays open when the core could not close it: its next close request must be
    // held back and asked about again.
    await closeWorkspace().catch(() => {
      closingWorkspace.current = false;
    });
  }, [play]);

  // The core asks the workspace to show a page.
  const onNavigateRequest = (next: string) => {
    if (next !== 'ledger' && next !== 'settings') return;
    if (pageRef.current === 'settings' && next !== 'settings' && settingsDirty.current) {
      setPendingDiscard({ action: 'navigate', next });
      return;
    }
    setPage(next);
  };

  // The window manager asks the workspace window to close.
  const onCloseRequested = (event: { preventDefault(): void }) => {
    if (closingWorkspace.current) return;
    event.preventDefault();
    if (settingsDirty.current) setPendingDiscard({ action: 'close' });
    else void closeWorkspaceWithSound();
  };

  const navigate = (target: WorkspacePage) => {
    void switchWorkspacePage(pageRef.current, target, setPage, play);
  };

  const requestClose = () => {
    if (pageRef.current === 'settings' && settingsDirty.current) {
      setPendingDiscard({ action: 'close' });
      return;
    }
    void closeWorkspaceWithSound();
  };

  const minimize = () => {
    appWindow.minimize().catch(() => {});
  };

  const confirmDiscard = () => {
    const pending = pendingDiscard;
    setPendingDiscard(null);
    if (!pending) return;
    if (pending.action === 'navigate' && pending.next) {
      void switchWorkspacePage(pageRef.current, pending.next, setPage, play);
    } else if (pending.action === 'close') {
      void closeWorkspaceWithSound();
    }
  };

  const cancelDiscard = () => setPendingDiscard(null);

  const setSettingsDirty = (dirty: boolean) => {
    settingsDirty.current = dirty;
  };

  return {
    page,
    pendingDiscard,
    onNavigateRequest,
    onCloseRequested,
    navigate,
    requestClose,
    minimize,
    confirmDiscard,
    cancelDiscard,
    setSettingsDirty,
  };
}

export type WorkspaceNavigation = ReturnType<typeof useWorkspaceNavigation>;
