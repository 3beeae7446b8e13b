// The `workspace` window's pages, the ledger or the settings, with a runtime message above them
// and the question before unsaved settings are discarded.

import { RuntimeNotice } from '../components/RuntimeNotice';
import { LedgerPage } from '../features/ledger/LedgerPage';
import { DiscardSettingsDialog, type DiscardReason } from '../features/settings/DiscardSettingsDialog';
import { SettingsPage } from '../features/settings/SettingsPage';
import type { AppSettings, Dashboard, ImportProgress } from '../lib/types';
import type { WorkspacePage } from './entry';

export interface WorkspacePagesProps {
  dashboard: Dashboard;
  importJob: ImportProgress | null;
  page: WorkspacePage;
  onNavigate: (page: WorkspacePage) => void;
  onMinimize: () => void;
  onClose: () => void;
  onDirtyChange: (dirty: boolean) => void;
  onSettingsSaved: (saved: AppSettings) => void;
  // The runtime message, when it is shown.
  message: { text: string; onDismiss: () => void } | null;
  // The question about unsaved settings, while it is asked.
  discard: { reason: DiscardReason; onCancel: () => void; onConfirm: () => void } | null;
}

export function WorkspacePages(props: WorkspacePagesProps) {
  const { dashboard, page, message, discard } = props;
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
          onSettings={() => props.onNavigate('settings')}
          onMinimize={props.onMinimize}
          onClose={props.onClose}
        />
      )}
      {page === 'settings' && (
        <SettingsPage
          settings={dashboard.settings}
          costSummary={dashboard.summary.cost}
          usageMode={dashboard.usageMode}
          importProgress={props.importJob}
          historyRebuildRequired={dashboard.historyRebuildRequired}
          onBack={() => props.onNavigate('ledger')}
          onMinimize={props.onMinimize}
          onClose={props.onClose}
          onDirtyChange={props.onDirtyChange}
          onSaved={props.onSettingsSaved}
        />
      )}
      {discard && <DiscardSettingsDialog reason={discard.reason} onCancel={discard.onCancel} onConfirm={discard.onConfirm} />}
    </>
  );
}
