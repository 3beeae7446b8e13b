// The root of the `workspace` window: the ledger and settings pages, the runtime message in
// their slot, the moves between the pages and the window's close with the question about
// unsaved settings. It prints nothing and plays no job or task sounds.

import { useCoreEvents } from './useCoreEvents';
import type { WorkspacePage } from './entry';
import { useWindowCore, useWindowUpkeep } from './useWindowCore';
import { useWorkspaceNavigation } from './useWorkspaceNavigation';
import { WorkspacePages } from './WorkspacePages';
import { BootScreen } from './BootScreen';
import './screens.css';

export function WorkspaceRoot({ initialPage }: { initialPage: WorkspacePage }) {
  const core = useWindowCore('workspace');
  const { dashboard, setDashboard, message } = core;
  const navigation = useWorkspaceNavigation(initialPage, core.play);

  useCoreEvents({
    ...core.shared,
    onReceipt: () => {
      core.setSourceError('');
      void core.loadDashboard();
    },
    onNavigateWorkspace: navigation.onNavigateRequest,
    onCloseRequested: navigation.onCloseRequested,
  });

  useWindowUpkeep(core);

  if (dashboard === null) return <BootScreen error={core.dashboardError} />;
  const pending = navigation.pendingDiscard;
  return (
    <WorkspacePages
      dashboard={dashboard}
      importJob={core.jobs.importJob}
      page={navigation.page}
      onNavigate={navigation.navigate}
      onMinimize={navigation.minimize}
      onClose={navigation.requestClose}
      onDirtyChange={navigation.setSettingsDirty}
      onSettingsSaved={(saved) => setDashboard((current) => (current ? { ...current, settings: saved } : current))}
      message={message.visible ? { text: core.messageText, onDismiss: message.dismiss } : null}
      discard={
        pending
          ? { reason: pending.action, onCancel: navigation.cancelDiscard, onConfirm: navigation.confirmDiscard }
          : null
      }
    />
  );
}
