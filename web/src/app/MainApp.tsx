// The root view of the `main` and `workspace` windows. It holds the dashboard and loads it,
// turns the core's events into printed receipts, the register's shake, notices and sounds,
// moves the workspace between its pages, and shows the boot and first-run screens first.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { appWindow, inDesktopShell, listen, type Unlisten } from '../lib/bridge';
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
import {
  cancelHistoryImport,
  closeWorkspace,
  getDashboard,
  initializeHistory,
  openWorkspace,
  saveSettings,
  syncAutostart,
} from '../lib/commands';
import { playSound, type SoundBase, type SoundSettings } from '../lib/sound';
import type {
  AppSettings,
  Dashboard,
  HistoryScope,
  ImportProgress,
  Receipt,
  TaskActivity,
} from '../lib/types';
import { CompactWidget } from '../features/widget/CompactWidget';
import { LedgerPage } from '../features/ledger/LedgerPage';
import { SettingsPage } from '../features/settings/SettingsPage';
import { ImportJobNotice } from '../components/ImportJobNotice';
import { PixelConfirmDialog } from '../components/PixelConfirmDialog';
import { RuntimeNotice } from '../components/RuntimeNotice';
import { BootScreen } from './BootScreen';
import { setAppearance } from '../lib/appearance';
import type { MainPage, PageRole } from './entry';
import { errorText } from './errorText';
import { isNotableJob, jobSound, jobSoundKey } from './jobs';
import { OnboardingScreen } from './OnboardingScreen';
import { useDismissibleMessage } from './useDismissibleMessage';
import { useReceiptQueue } from '../features/widget/useReceiptQueue';
import { useTaskShake } from '../features/widget/useTaskShake';
import { useWindowPlacement } from '../features/widget/useWindowPlacement';
import './screens.css';

export const DASHBOARD_REFRESH_MS = 60_000;
// While no dashboard is held, the boot screen asks again this often.
export const BOOT_RETRY_MS = 5_000;

type WorkspacePage = 'ledger' | 'settings';

interface PendingDiscard {
  action: 'close' | 'navigate';
  next?: WorkspacePage;
}

const QUIET_SOUNDS: SoundSettings = { soundEnabled: false, appearance: 'modern' };

export interface MainAppProps {
  role: PageRole;
  initialPage: MainPage;
}

// Sets the workspace page and plays its sound; false when the page is already shown.
export async function switchWorkspacePage(
  current: MainPage,
  next: MainPage,
  setPage: (page: MainPage) => void,
  play: (base: SoundBase) => Promise<void>,
): Promise<boolean> {
  if (next === current) return false;
  setPage(next);
  await play('page-open');
  return true;
}

export function MainApp({ role, initialPage }: MainAppProps) {
  const inShell = inDesktopShell;
  const isMain = role === 'main';

  const [dashboard, setDashboardState] = useState<Dashboard | null>(null);
  const [page, setPageState] = useState<MainPage>(initialPage);
  const [importJob, setImportJob] = useState<ImportProgress | null>(null);
  const [dismissedJobId, setDismissedJobId] = useState('');
  const [dashboardError, setDashboardError] = useState('');
  const [sourceError, setSourceError] = useState('');
  const [widgetError, setWidgetError] = useState('');
  const [pendingDiscard, setPendingDiscard] = useState<PendingDiscard | null>(null);

  // Copies for the event handlers, which must never see values captured at registration.
  const dashboardRef = useRef<Dashboard | null>(null);
  const pageRef = useRef<MainPage>(initialPage);
  const settingsDirty = useRef(false);
  const closingWorkspace = useRef(false);
  const lastJobSoundKey = useRef('');
  const soundSettings = useRef<SoundSettings>(QUIET_SOUNDS);
  const footerNoticeShown = useRef(false);
  const alive = useRef(true);

  const setDashboard = useCallback((update: (held: Dashboard | null) => Dashboard | null) => {
    setDashboardState((held) => {
      const next = update(held);
      dashboardRef.current = next;
      return next;
    });
  }, []);

  const setPage = useCallback((next: MainPage) => {
    // The unsaved-changes flag belongs to the settings page that reported it.
    if (next !== 'settings') settingsDirty.current = false;
    pageRef.current = next;
    setPageState(next);
  }, []);

  const play = useCallback((base: SoundBase) => playSound(base, soundSettings.current), []);
  const printer = useReceiptQueue(isMain, !inShell, play);
  const { receiptQueue, arrive } = printer;
  const shake = useTaskShake();
  const { start: startShake, stop: stopShake } = shake;

  // Loads may overlap; each answer is applied when it arrives.
  const loadDashboard = useCallback(
    (): Promise<void> =>
      getDashboard().then(
        (answer) => {
          if (!alive.current) return;
          setDashboard(() => answer);
          if (answer.importProgress) setImportJob(answer.importProgress);
          setDashboardError(answer.usageError ?? '');
        },
        (error: unknown) => {
          if (alive.current) setDashboardError('无法读取账本：' + errorText(error));
        },
      ),
    [setDashboard],
  );

  const closeWorkspaceWithSound = useCallback(async () => {
    closingWorkspace.current = true;
    await play('page-close');
    // The window stays open when the core could not close it: its next close request must be
    // held back and asked about again.
    await closeWorkspace().catch(() => {
      closingWorkspace.current = false;
    });
  }, [play]);

  const messageText = sourceError || dashboardError || widgetError;
  const message = useDismissibleMessage(messageText);
  const settings = dashboard?.settings ?? null;
  const appearance = settings?.appearance ?? 'modern';

  const jobNoticeShown =
    isMain &&
    page === 'compact' &&
    importJob !== null &&
    isNotableJob(importJob) &&
    importJob.jobId !== dismissedJobId;
  const messageNoticeShown = isMain && page === 'compact' && message.visible;
  const noticeShown = messageNoticeShown || jobNoticeShown;
  const appearanceRef = useRef(appearance);
  // The event handlers read what the last drawing showed.
  useLayoutEffect(() => {
    soundSettings.current = settings ?? QUIET_SOUNDS;
    footerNoticeShown.current = noticeShown;
    appearanceRef.current = appearance;
  });

  const placement = useWindowPlacement({
    active: inShell && isMain && dashboard !== null,
    onboardingComplete: settings?.onboardingComplete ?? false,
    windowLayer: settings?.windowLayer ?? 'top',
    recommendedPosition: settings?.recommendedPosition ?? false,
    receiptsPrinting: receiptQueue.length > 0,
    noticeShown,
    queueLength: receiptQueue.length,
    appearance,
    jobId: importJob?.jobId ?? '',
    jobStatus: importJob?.status ?? '',
    dismissedJobId,
    messageVisible: message.visible,
  });
  const { growForPrint } = placement;

  // Start: the first load, and inside the shell the core's events for the view's whole life.
  useEffect(() => {
    alive.current = true;
    void loadDashboard();
    if (!inShell) return;

    const onReceipt = async (receipt: Receipt) => {
      setSourceError('');
      // Nothing is sized before the widget shows: not on the boot or the first-run screen.
      if (isMain && dashboardRef.current?.settings.onboardingComplete) {
        await growForPrint(footerNoticeShown.current, appearanceRef.current);
      }
      arrive(receipt);
      void loadDashboard();
    };

    const onImportProgress = (job: ImportProgress) => {
      setImportJob(job);
      setDismissedJobId((dismissed) => (dismissed === job.jobId ? '' : dismissed));
      if (isMain && isNotableJob(job) && jobSoundKey(job) !== lastJobSoundKey.current) {
        lastJobSoundKey.current = jobSoundKey(job);
        const sound = jobSound(job.status);
        if (sound) void play(sound);
      }
      if (job.status !== 'running') void loadDashboard();
    };

    const onTaskActivity = (activity: TaskActivity) => {
      setDashboard((held) => (held ? { ...held, activeTaskCount: activity.activeTaskCount } : held));
      if (isMain && activity.justAborted) void play('task-aborted');
      if (activity.activeTaskCount === 0) {
        stopShake();
        return;
      }
      if (!activity.justStarted) return;
      if (isMain) void play('task-start');
      startShake();
    };

    const openFromTray = (view: WorkspacePage) => {
      if (!isMain) return;
      openWorkspace(view).then(
        () => play('page-open'),
        () => {},
      );
    };

    const onNavigateWorkspace = (next: string) => {
      if (isMain || (next !== 'ledger' && next !== 'settings')) return;
      if (pageRef.current === 'settings' && next !== 'settings' && settingsDirty.current) {
        setPendingDiscard({ action: 'navigate', next });
        return;
      }
      setPage(next);
    };

    const registrations: Array<Promise<Unlisten>> = [
      listen<Receipt>(RECEIPT_CREATED_EVENT, (e) => void onReceipt(e.payload)),
      listen<ImportProgress>(IMPORT_PROGRESS_EVENT, (e) => onImportProgress(e.payload)),
      listen<string>(SOURCE_ERROR_EVENT, (e) => setSourceError(e.payload)),
      listen<TaskActivity>(TASK_ACTIVITY_EVENT, (e) => onTaskActivity(e.payload)),
      listen<AppSettings>(SETTINGS_UPDATED_EVENT, (e) =>
        setDashboard((held) => (held ? { ...held, settings: e.payload } : held)),
      ),
      listen<null>(PRICING_UPDATED_EVENT, () => void loadDashboard()),
      listen<null>(OPEN_LEDGER_EVENT, () => openFromTray('ledger')),
      listen<null>(OPEN_SETTINGS_EVENT, () => openFromTray('settings')),
      listen<string>(NAVIGATE_WORKSPACE_EVENT, (e) => onNavigateWorkspace(e.payload)),
    ];
    if (!isMain) {
      registrations.push(
        appWindow.onCloseRequested((event) => {
          if (closingWorkspace.current) return;
          event.preventDefault();
          if (settingsDirty.current) setPendingDiscard({ action: 'close' });
          else void closeWorkspaceWithSound();
        }),
      );
    }

    return () => {
      alive.current = false;
      for (const registration of registrations) {
        registration.then(
          (remove) => remove(),
          () => {},
        );
      }
    };
  }, [
    inShell,
    isMain,
    loadDashboard,
    growForPrint,
    arrive,
    play,
    startShake,
    stopShake,
    setDashboard,
    setPage,
    closeWorkspaceWithSound,
  ]);

  const onboardingComplete = settings?.onboardingComplete ?? false;
  const hasDashboard = dashboard !== null;

  // The minute refresh once onboarding is done; before the first dashboard, a retry.
  useEffect(() => {
    if (!inShell) return;
    if (!hasDashboard) {
      const retry = setInterval(() => void loadDashboard(), BOOT_RETRY_MS);
      return () => clearInterval(retry);
    }
    if (!onboardingComplete) return;
    const refresh = setInterval(() => void loadDashboard(), DASHBOARD_REFRESH_MS);
    return () => clearInterval(refresh);
  }, [inShell, hasDashboard, onboardingComplete, loadDashboard]);

  // The logon start entry follows the settings once onboarding is done.
  const autostart = settings?.autostart ?? null;
  const autostartSynced = useRef<string | null>(null);
  useEffect(() => {
    if (!inShell || autostart === null) return;
    const key = `${onboardingComplete}:${autostart}`;
    if (key === autostartSynced.current) return;
    autostartSynced.current = key;
    if (!onboardingComplete) return;
    syncAutostart(autostart).catch((error) => {
      if (alive.current) setWidgetError('无法同步开机自启：' + errorText(error));
    });
  }, [inShell, onboardingComplete, autostart]);

  useEffect(() => {
    setAppearance(document.documentElement, appearance);
  }, [appearance]);

  // A message that appears or changes sounds once; the same message on later loads does not.
  useEffect(() => {
    if (isMain && message.visible) void play('notification-error');
  }, [isMain, message.visible, messageText, play]);

  const navigate = (target: WorkspacePage) => {
    if (!inShell) {
      setPage(target);
      return;
    }
    if (!isMain) {
      void switchWorkspacePage(pageRef.current, target, setPage, play);
      return;
    }
    openWorkspace(target).then(
      () => play('page-open'),
      () => {},
    );
  };

  const requestClose = () => {
    if (!inShell) return;
    if (pageRef.current === 'settings' && settingsDirty.current) {
      setPendingDiscard({ action: 'close' });
      return;
    }
    void closeWorkspaceWithSound();
  };

  const minimize = () => {
    if (inShell) appWindow.minimize().catch(() => {});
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

  const saveWidgetSetting = (change: Partial<AppSettings>) => {
    const held = dashboardRef.current;
    if (!held) return;
    const merged: AppSettings = { ...held.settings, ...change };
    saveSettings(merged).then(
      () => {
        setWidgetError('');
        setDashboard((current) => (current ? { ...current, settings: merged } : current));
      },
      (error) => setWidgetError('保存组件设置失败：' + errorText(error)),
    );
  };

  const toggleWindowLayer = () => {
    const layer = dashboardRef.current?.settings.windowLayer;
    saveWidgetSetting({ windowLayer: layer === 'top' ? 'bottom' : 'top' });
  };

  const toggleDragging = () => {
    const held = dashboardRef.current?.settings;
    if (held && held.allowDragging && !held.recommendedPosition) {
      saveWidgetSetting({ allowDragging: false });
    } else {
      saveWidgetSetting({ allowDragging: true, recommendedPosition: false });
    }
  };

  const toggleRecommendedPosition = () => {
    const held = dashboardRef.current?.settings;
    saveWidgetSetting({ recommendedPosition: !held?.recommendedPosition });
  };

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

  const runtimeNotice = <RuntimeNotice message={messageText} onDismiss={message.dismiss} />;
  let footerNotice = null;
  if (messageNoticeShown) footerNotice = runtimeNotice;
  else if (jobNoticeShown && importJob) {
    footerNotice = (
      <ImportJobNotice
        progress={importJob}
        onCancel={cancelImport}
        onDismiss={() => setDismissedJobId(importJob.jobId)}
      />
    );
  }

  const held = dashboard.settings;
  return (
    <>
      {!isMain && message.visible && <div className="workspace-notice-slot">{runtimeNotice}</div>}
      {page === 'compact' && (
        <CompactWidget
          dashboard={dashboard}
          dataUnavailableMessage={dataUnavailableMessage(sourceError, dashboardError, dashboard)}
          receiptQueue={receiptQueue}
          onTear={printer.onTear}
          onReceiptPrinted={printer.onPrinted}
          onReceiptTearStart={printer.onTearStart}
          tearRequestedFor={printer.tearRequestedFor}
          onLedger={() => navigate('ledger')}
          onSettings={() => navigate('settings')}
          onToggleWindowLayer={toggleWindowLayer}
          onToggleDragging={toggleDragging}
          onToggleRecommendedPosition={toggleRecommendedPosition}
          allowDragging={held.allowDragging && !held.recommendedPosition}
          recommendedPosition={held.recommendedPosition}
          showEdgeMounts={held.recommendedPosition || placement.edgeDocked}
          windowLayer={held.windowLayer}
          isRunning={dashboard.activeTaskCount > 0}
          isTaskStarting={shake.isTaskStarting}
          footerNotice={footerNotice}
        />
      )}
      {page === 'ledger' && (
        <LedgerPage
          dashboard={dashboard}
          onSettings={() => navigate('settings')}
          onMinimize={minimize}
          onClose={requestClose}
        />
      )}
      {page === 'settings' && (
        <SettingsPage
          settings={held}
          costSummary={dashboard.summary.cost}
          usageMode={dashboard.usageMode}
          importProgress={importJob}
          historyRebuildRequired={dashboard.historyRebuildRequired}
          onBack={() => navigate('ledger')}
          onMinimize={minimize}
          onClose={requestClose}
          onDirtyChange={(dirty: boolean) => {
            settingsDirty.current = dirty;
          }}
          onSaved={(saved: AppSettings) =>
            setDashboard((current) => (current ? { ...current, settings: saved } : current))
          }
        />
      )}
      {pendingDiscard && (
        <PixelConfirmDialog
          title="放弃未保存的设置？"
          description={
            pendingDiscard.action === 'close'
              ? '当前修改尚未保存。关闭设置窗口后，这些修改将不会生效。'
              : '当前修改尚未保存。切换到总账后，这些修改将不会生效。'
          }
          confirmLabel={pendingDiscard.action === 'close' ? '放弃并关闭' : '放弃并切换'}
          onCancel={() => setPendingDiscard(null)}
          onConfirm={confirmDiscard}
        />
      )}
    </>
  );
}

// What the widget's screen says when its data could not be read; a failed widget action never
// reaches the screen.
export function dataUnavailableMessage(
  sourceError: string,
  dashboardError: string,
  dashboard: Dashboard | null,
): string {
  if (sourceError !== '') return '本地消耗暂时无法更新';
  if (dashboardError === '') return '';
  return dashboard?.usageError ? '订阅额度暂时无法更新' : '账本消耗暂时无法更新';
}
