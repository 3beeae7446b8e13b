// The root view of the `main` and `workspace` windows. It holds the dashboard and loads it,
// turns the core's events into printed receipts, the register's shake, notices and sounds,
// and shows the boot and first-run screens before the window's own view.

import { useEffect, useState } from 'react';
import { inDesktopShell } from '../lib/bridge';
import { cancelHistoryImport, initializeHistory, syncAutostart } from '../lib/commands';
import { setAppearance } from '../lib/appearance';
import type { HistoryScope, Receipt, TaskActivity } from '../lib/types';
import { dataUnavailableMessage } from '../features/widget/dataUnavailableMessage';
import { useReceiptQueue } from '../features/widget/useReceiptQueue';
import { useTaskShake } from '../features/widget/useTaskShake';
import { useWidgetSettings } from '../features/widget/useWidgetSettings';
import { useWindowPlacement } from '../features/widget/useWindowPlacement';
import { BootScreen } from './BootScreen';
import type { MainPage, PageRole } from './entry';
import { errorText } from './errorText';
import { isNotableJob } from './jobs';
import { MainWindow } from './MainWindow';
import { OnboardingScreen } from './OnboardingScreen';
import { useAutostartSync } from './useAutostartSync';
import { useCoreEvents } from './useCoreEvents';
import { useDashboardRefresh } from './useDashboardRefresh';
import { useDismissibleMessage } from './useDismissibleMessage';
import { useHeldDashboard } from './useHeldDashboard';
import { useImportJob } from './useImportJob';
import { useWindowSounds } from './useWindowSounds';
import { useWorkspaceNavigation } from './useWorkspaceNavigation';
import { WorkspaceWindow } from './WorkspaceWindow';
import './screens.css';

export interface MainAppProps {
  role: PageRole;
  initialPage: MainPage;
}

export function MainApp({ role, initialPage }: MainAppProps) {
  const inShell = inDesktopShell();
  const isMain = role === 'main';

  const jobs = useImportJob(isMain);
  const { importJob, setImportJob } = jobs;
  const { dashboard, dashboardRef, setDashboard, dashboardError, loadDashboard, alive } =
    useHeldDashboard(setImportJob);
  const settings = dashboard?.settings ?? null;
  const appearance = settings?.appearance ?? 'modern';
  const onboardingComplete = settings?.onboardingComplete ?? false;

  const [sourceError, setSourceError] = useState('');
  const [widgetError, setWidgetError] = useState('');
  const messageText = sourceError || dashboardError || widgetError;
  const message = useDismissibleMessage(messageText);

  const play = useWindowSounds(settings);
  const navigation = useWorkspaceNavigation(initialPage, inShell, isMain, play);
  const { page } = navigation;
  const printer = useReceiptQueue(isMain, !inShell, play);
  const shake = useTaskShake();

  const jobNoticeShown =
    isMain &&
    page === 'compact' &&
    importJob !== null &&
    isNotableJob(importJob) &&
    importJob.jobId !== jobs.dismissedJobId;
  const messageNoticeShown = isMain && page === 'compact' && message.visible;
  const noticeShown = messageNoticeShown || jobNoticeShown;

  const placement = useWindowPlacement({
    active: inShell && isMain && dashboard !== null,
    onboardingComplete,
    windowLayer: settings?.windowLayer ?? 'top',
    recommendedPosition: settings?.recommendedPosition ?? false,
    receiptsPrinting: printer.receiptQueue.length > 0,
    noticeShown,
    queueLength: printer.receiptQueue.length,
    appearance,
    jobId: importJob?.jobId ?? '',
    jobStatus: importJob?.status ?? '',
    dismissedJobId: jobs.dismissedJobId,
    messageVisible: message.visible,
  });

  const onReceipt = async (receipt: Receipt) => {
    setSourceError('');
    // Nothing is sized before the widget shows: not on the boot or the first-run screen.
    if (isMain && dashboardRef.current?.settings.onboardingComplete) {
      await placement.growForPrint(noticeShown, appearance);
    }
    printer.arrive(receipt);
    void loadDashboard();
  };

  const onTaskActivity = (activity: TaskActivity) => {
    setDashboard((held) => (held ? { ...held, activeTaskCount: activity.activeTaskCount } : held));
    if (isMain && activity.justAborted) void play('task-aborted');
    if (activity.activeTaskCount === 0) {
      shake.stop();
      return;
    }
    if (!activity.justStarted) return;
    if (isMain) void play('task-start');
    shake.start();
  };

  useCoreEvents(inShell, !isMain, {
    onReceipt: (receipt) => void onReceipt(receipt),
    onImportProgress: (job) => {
      jobs.receive(job, play);
      if (job.status !== 'running') void loadDashboard();
    },
    onSourceError: setSourceError,
    onTaskActivity,
    onSettingsUpdated: (updated) => setDashboard((held) => (held ? { ...held, settings: updated } : held)),
    onPricingUpdated: () => void loadDashboard(),
    onOpenLedger: () => navigation.openFromTray('ledger'),
    onOpenSettings: () => navigation.openFromTray('settings'),
    onNavigateWorkspace: navigation.onNavigateRequest,
    onCloseRequested: navigation.onCloseRequested,
  });

  useDashboardRefresh(inShell, dashboard !== null, onboardingComplete, loadDashboard);

  useAutostartSync(inShell, onboardingComplete, settings?.autostart ?? null, alive, setWidgetError);

  useEffect(() => {
    setAppearance(document.documentElement, appearance);
  }, [appearance]);

  // A message that appears or changes sounds once; the same message on later loads does not.
  useEffect(() => {
    if (isMain && message.visible) void play('notification-error');
  }, [isMain, message.visible, messageText, play]);

  const toggles = useWidgetSettings(
    dashboardRef,
    setDashboard,
    () => setWidgetError(''),
    (error) => setWidgetError('保存组件设置失败：' + errorText(error)),
  );

  const cancelImport = () => {
    cancelHistoryImport().then(
      () => setWidgetError(''),
      (error) => setWidgetError('取消后台分析失败：' + errorText(error)),
    );
  };

  const completeOnboarding = async (scope: HistoryScope, includeTitles: boolean) => {
    const job = await initializeHistory(scope, includeTitles);
    setImportJob(job);
    if (inShell) {
      try {
        await syncAutostart(true);
      } catch (error) {
        setWidgetError('无法同步开机自启：' + errorText(error));
      }
    }
    await loadDashboard();
  };

  if (dashboard === null) return <BootScreen error={dashboardError} />;
  if (isMain && !dashboard.settings.onboardingComplete) {
    return <OnboardingScreen progress={importJob} onComplete={completeOnboarding} />;
  }

  const shownMessage = { text: messageText, onDismiss: message.dismiss };
  if (page !== 'compact') {
    return (
      <WorkspaceWindow
        dashboard={dashboard}
        importJob={importJob}
        navigation={navigation}
        message={!isMain && message.visible ? shownMessage : null}
        onSettingsSaved={(saved) => setDashboard((current) => (current ? { ...current, settings: saved } : current))}
      />
    );
  }
  return (
    <MainWindow
      dashboard={dashboard}
      dataUnavailableMessage={dataUnavailableMessage(sourceError, dashboardError, dashboard)}
      printer={printer}
      shake={shake}
      toggles={toggles}
      edgeDocked={placement.edgeDocked}
      onNavigate={navigation.navigate}
      message={messageNoticeShown ? shownMessage : null}
      job={
        jobNoticeShown && importJob
          ? { progress: importJob, onCancel: cancelImport, onDismiss: () => jobs.dismiss(importJob.jobId) }
          : null
      }
    />
  );
}
