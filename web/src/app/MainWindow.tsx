// The `main` window's widget: the register with its receipts and menu, and below it the notice
// of the moment, a runtime message before an import job's.

import type { ReactNode } from 'react';
import { ImportJobNotice } from '../components/ImportJobNotice';
import { RuntimeNotice } from '../components/RuntimeNotice';
import { CompactWidget } from '../features/widget/CompactWidget';
import type { ReceiptQueue } from '../features/widget/useReceiptQueue';
import type { TaskShake } from '../features/widget/useTaskShake';
import type { WidgetSettingToggles } from '../features/widget/useWidgetSettings';
import type { Dashboard, ImportProgress } from '../lib/types';
import type { WorkspacePage } from './entry';

export interface MainWindowProps {
  dashboard: Dashboard;
  dataUnavailableMessage: string;
  printer: ReceiptQueue;
  shake: TaskShake;
  toggles: WidgetSettingToggles;
  edgeDocked: boolean;
  onNavigate: (page: WorkspacePage) => void;
  // The runtime message, when its notice is shown.
  message: { text: string; onDismiss: () => void } | null;
  // The import job, when its notice is shown.
  job: { progress: ImportProgress; onCancel: () => void; onDismiss: () => void } | null;
}

export function MainWindow(props: MainWindowProps) {
  const { dashboard, printer, shake, toggles, message, job } = props;
  let footerNotice: ReactNode = null;
  if (message) footerNotice = <RuntimeNotice message={message.text} onDismiss={message.onDismiss} />;
  else if (job) {
    footerNotice = <ImportJobNotice progress={job.progress} onCancel={job.onCancel} onDismiss={job.onDismiss} />;
  }
  const held = dashboard.settings;
  return (
    <CompactWidget
      dashboard={dashboard}
      dataUnavailableMessage={props.dataUnavailableMessage}
      receiptQueue={printer.receiptQueue}
      onTear={printer.onTear}
      onReceiptPrinted={printer.onPrinted}
      onReceiptTearStart={printer.onTearStart}
      tearRequestedFor={printer.tearRequestedFor}
      onLedger={() => props.onNavigate('ledger')}
      onSettings={() => props.onNavigate('settings')}
      onToggleWindowLayer={toggles.toggleWindowLayer}
      onToggleDragging={toggles.toggleDragging}
      onToggleRecommendedPosition={toggles.toggleRecommendedPosition}
      allowDragging={held.allowDragging && !held.recommendedPosition}
      recommendedPosition={held.recommendedPosition}
      showEdgeMounts={held.recommendedPosition || props.edgeDocked}
      windowLayer={held.windowLayer}
      isRunning={dashboard.activeTaskCount > 0}
      isTaskStarting={shake.isTaskStarting}
      footerNotice={footerNotice}
    />
  );
}
