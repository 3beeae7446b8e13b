// The root of the `main` window: the widget with its printer, shake, placement and notices,
// before it the boot and first-run screens.

import { useEffect } from 'react';
import { cancelHistoryImport, initializeHistory, syncAutostart } from '../lib/commands';
import type { HistoryScope } from '../lib/types';
import { dataUnavailableMessage } from '../features/widget/dataUnavailableMessage';
import { useWidgetActivity } from '../features/widget/useWidgetActivity';
import { useWidgetSettings } from '../features/widget/useWidgetSettings';
import { BootScreen } from './BootScreen';
import { errorText } from './errorText';
import { isNotableJob } from './jobs';
import { MainWindow } from './MainWindow';
import { OnboardingScreen } from './OnboardingScreen';
import { openWorkspacePage } from './openWorkspacePage';
import { useCoreEvents } from './useCoreEvents';
import { useWindowCore, useWindowUpkeep } from './useWindowCore';
import './screens.css';

export function MainRoot() {
  const core = useWindowCore('main');
  const { dashboard, dashboardRef, setDashboard, jobs, message, play, settings, appearance } = core;
  const { importJob, setImportJob } = jobs;

  const jobNoticeShown = importJob !== null && isNotableJob(importJob) && importJob.jobId !== jobs.dismissedJobId;
  const noticeShown = message.visible || jobNoticeShown;

  const widget = useWidgetActivity(play, {
    active: dashboard !== null,
    onboardingComplete: core.onboardingComplete,
    windowLayer: settings?.windowLayer ?? 'top',
    recommendedPosition: settings?.recommendedPosition ?? false,
    noticeShown,
    appearance,
    jobId: importJob?.jobId ?? '',
    jobStatus: importJob?.status ?? '',
    dismissedJobId: jobs.dismissedJobId,
    messageVisible: message.visible,
  });

  useCoreEvents({
    ...core.shared,
    onReceipt: (receipt) => {
      core.setSourceError('');
      // Nothing is sized before the widget shows: not on the boot or the first-run screen.
      const printing = dashboardRef.current?.settings.onboardingComplete === true;
      void widget.onReceipt(receipt, printing).then(() => void core.loadDashboard());
    },
    onTaskActivity: (activity) => {
      core.shared.onTaskActivity(activity);
      widget.onTaskActivity(activity);
    },
    onOpenLedger: () => openWorkspacePage('ledger', play),
    onOpenSettings: () => openWorkspacePage('settings', play),
  });

  useWindowUpkeep(core);

  // A message that appears or changes sounds once; the same message on later loads does not.
  useEffect(() => {
    if (message.visible) void play('notification-error');
  }, [message.visible, core.messageText, play]);

  const toggles = useWidgetSettings(
    dashboardRef,
    setDashboard,
    () => core.setWidgetError(''),
    (error) => core.setWidgetError('保存组件设置失败：' + errorText(error)),
  );

  const cancelImport = () => {
    cancelHistoryImport().then(
      () => core.setWidgetError(''),
      (error) => core.setWidgetError('取消后台分析失败：' + errorText(error)),
    );
  };

  const completeOnboarding = async (scope: HistoryScope, includeTitles: boolean) => {
    const job = await initializeHistory(scope, includeTitles);
    setImportJob(job);
    try {
      await syncAutostart(true);
    } catch (error) {
      core.setWidgetError('无法同步开机自启：' + errorText(error));
    }
    await core.loadDashboard();
  };

  if (dashboard === null) return <BootScreen error={core.dashboardError} />;
  if (!dashboard.settings.onboardingComplete) {
    return <OnboardingScreen progress={importJob} onComplete={completeOnboarding} />;
  }
  const shownMessage = { text: core.messageText, onDismiss: message.dismiss };
  return (
    <MainWindow
      dashboard={dashboard}
      dataUnavailableMessage={dataUnavailableMessage(core.sourceError, core.dashboardError, dashboard)}
      printer={widget.printer}
      shake={widget.shake}
      toggles={toggles}
      edgeDocked={widget.placement.edgeDocked}
      onNavigate={(page) => openWorkspacePage(page, play)}
      message={message.visible ? shownMessage : null}
      job={
        jobNoticeShown && importJob
          ? { progress: importJob, onCancel: cancelImport, onDismiss: () => jobs.dismiss(importJob.jobId) }
          : null
      }
    />
  );
}
