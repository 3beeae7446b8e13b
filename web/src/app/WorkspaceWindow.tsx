// The `workspace` window: the ledger or the settings page, a runtime message above them, and
// the question before unsaved settings are discarded.

import { RuntimeNotice } from '../components/RuntimeNotice';
import { LedgerPage } from '../features/ledger/LedgerPage';
import { SettingsPage } from '../features/settings/SettingsPage';
import type { AppSettings, Dashboard, ImportProgress } from '../lib/types';
import { DiscardSettingsDialog } from './DiscardSettingsDialog';
import type { WorkspaceNavigation } from './useWorkspaceNavigation';

export interface WorkspaceWindowProps {
  dashboard: Dashboard;
  importJob: ImportProgress | null;
  navigation: WorkspaceNavigation;
  // The runtime message, when it is shown.
  message: { text: string; onDismiss: () => void } | null;
  onSettingsSaved: (saved: AppSettings) => void;
}

export function WorkspaceWindow({ dashboard, importJob, navigation, message, onSettingsSaved }: WorkspaceWindowProps) {
  const { page, pendingDiscard } = navigation;
  return (
    <>
      {message && (
        <div className="workspace-notice-slot">
          <RuntimeNotice message={message.text} onDismiss={message.onDismiss} />
        </div>
      )}
      {page === 'ledger' && (
        <LedgerPage
          dashboard={dashboard}
          onSettings={() => navigation.navigate('settings')}
          onMinimize={navigation.minimize}
          onClose={navigation.requestClose}
        />
      )}
      {page === 'settings' && (
        <SettingsPage
          settings={dashboard.settings}
          costSummary={dashboard.summary.cost}
          usageMode={dashboard.usageMode}
          importProgress={importJob}
          historyRebuildRequired={dashboard.historyRebuildRequired}
          onBack={() => navigation.navigate('ledger')}
          onMinimize={navigation.minimize}
          onClose={navigation.requestClose}
          onDirtyChange={navigation.setSettingsDirty}
          onSaved={onSettingsSaved}
        />
      )}
      {pendingDiscard && (
        <DiscardSettingsDialog
          pending={pendingDiscard}
          onCancel={navigation.cancelDiscard}
          onConfirm={navigation.confirmDiscard}
        />
      )}
    </>
  );
}
