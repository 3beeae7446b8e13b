// The root view of the `main` and `workspace` windows. It holds the dashboard and loads it,
// turns the core's events into printed receipts, the register's shake, notices and sounds,
// moves the workspace between its pages, and shows the boot and first-run screens first.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { appWindow, inDesktopShell, listen, type Unlisten } from '../lib/bridge';
import {
  cancelHistoryImport,
  closeWorkspace,
  getDashboard,
  initializeHistory,
  openWorkspace,
  saveSettings,
  syncAutostart,
} from '../lib/commands';
import { sampleReceipt } from '../lib/samples';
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
import { setAppearance, type MainPage, type PageRole } from './entry';
import { errorText } from './errorText';
import { isNotableJob, jobSound, jobSoundKey } from './jobs';
import { OnboardingScreen } from './OnboardingScreen';
import { receiptTimings } from '../features/widget/receiptTimings';
import { arrival, EMPTY_FRONT, frontFor, readyAfterTear, type ReceiptFront } from './receiptFront';
import { useDismissibleMessage } from './useDismissibleMessage';
import { useWindowPlacement } from './useWindowPlacement';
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
  // Outside the shell the printer shows a sample receipt, as if it had arrived at load.
  const [initial] = useState(() => {
    const queue = inShell ? [] : [sampleReceipt(Date.now())];
    const shown = queue.length > 0 ? frontFor(queue[0].turnId, Date.now()) : { ...EMPTY_FRONT };
    return { queue, shown };
  });
  const [receiptQueue, setReceiptQueueState] = useState<Receipt[]>(initial.queue);
  const [tearRequestedFor, setTearRequestedFor] = useState('');
  const [importJob, setImportJob] = useState<ImportProgress | null>(null);
  const [dismissedJobId, setDismissedJobId] = useState('');
  const [dashboardError, setDashboardError] = useState('');
  const [sourceError, setSourceError] = useState('');
  const [widgetError, setWidgetError] = useState('');
  const [isTaskStarting, setIsTaskStarting] = useState(false);
  const [pendingDiscard, setPendingDiscard] = useState<PendingDiscard | null>(null);

  // Copies for the event handlers, which must never see values captured at registration.
  const dashboardRef = useRef<Dashboard | null>(null);
  const pageRef = useRef<MainPage>(initialPage);
  const queueRef = useRef<Receipt[]>(initial.queue);
  const front = useRef<ReceiptFront>(initial.shown);
  const readyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const shakeFrame = useRef<number | null>(null);
  const shakeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const settingsDirty = useRef(false);
  const closingWorkspace = useRef(false);
  const lastJobSoundKey = useRef('');
  const lastPrintStartTurnId = useRef('');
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

  const setReceiptQueue = useCallback((list: Receipt[]) => {
    queueRef.current = list;
    const turnId = list[0]?.turnId ?? '';
    if (turnId !== front.current.shownTurnId) {
      front.current = frontFor(turnId, Date.now());
      setTearRequestedFor('');
    }
    setReceiptQueueState(list);
  }, []);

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

  // The chime for a receipt that was not printed: when the front receipt is ready.
  const armReadyChime = useCallback(() => {
    if (!isMain || readyTimer.current !== null) return;
    const check = () => {
      const wait = Math.max(0, front.current.readyAt - Date.now());
      if (wait > 0) {
        readyTimer.current = setTimeout(check, wait);
        return;
      }
      readyTimer.current = null;
      void play('receipt-ready');
    };
    readyTimer.current = setTimeout(check, 0);
  }, [isMain, play]);

  const cancelShake = useCallback(() => {
    if (shakeFrame.current !== null) cancelAnimationFrame(shakeFrame.current);
    if (shakeTimer.current !== null) clearTimeout(shakeTimer.current);
    shakeFrame.current = null;
    shakeTimer.current = null;
  }, []);

  const closeWorkspaceWithSound = useCallback(async () => {
    closingWorkspace.current = true;
    await play('page-close');
    await closeWorkspace().catch(() => {});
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
      const queue = queueRef.current;
      const now = Date.now();
      switch (arrival(queue.length, front.current, now)) {
        case 'print':
          setReceiptQueue([receipt]);
          break;
        case 'absorb':
          armReadyChime();
          break;
        case 'tear-and-queue':
          front.current = { ...front.current, tearing: true, readyAt: readyAfterTear(front.current, now) };
          setReceiptQueue([...queue, receipt]);
          setTearRequestedFor(front.current.shownTurnId);
          break;
      }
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
        cancelShake();
        setIsTaskStarting(false);
        return;
      }
      if (!activity.justStarted) return;
      if (isMain) void play('task-start');
      cancelShake();
      setIsTaskStarting(false);
      // Dropping the flag for one frame restarts the shake when tasks start in quick succession.
      shakeFrame.current = requestAnimationFrame(() => {
        shakeFrame.current = null;
        setIsTaskStarting(true);
        shakeTimer.current = setTimeout(() => {
          shakeTimer.current = null;
          setIsTaskStarting(false);
        }, receiptTimings.taskStartMs);
      });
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
      listen<Receipt>('receipt-created', (e) => void onReceipt(e.payload)),
      listen<ImportProgress>('import-progress', (e) => onImportProgress(e.payload)),
      listen<string>('source-error', (e) => setSourceError(e.payload)),
      listen<TaskActivity>('task-activity', (e) => onTaskActivity(e.payload)),
      listen<AppSettings>('settings-updated', (e) =>
        setDashboard((held) => (held ? { ...held, settings: e.payload } : held)),
      ),
      listen<null>('pricing-updated', () => void loadDashboard()),
      listen<null>('open-ledger', () => openFromTray('ledger')),
      listen<null>('open-settings', () => openFromTray('settings')),
      listen<string>('navigate-workspace', (e) => onNavigateWorkspace(e.payload)),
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
      cancelShake();
      if (readyTimer.current !== null) clearTimeout(readyTimer.current);
      readyTimer.current = null;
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
    setReceiptQueue,
    armReadyChime,
    play,
    cancelShake,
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

  // One print-start per receipt that comes to the front.
  useEffect(() => {
    const turnId = receiptQueue[0]?.turnId ?? '';
    if (!isMain || turnId === '' || turnId === lastPrintStartTurnId.current) return;
    lastPrintStartTurnId.current = turnId;
    void play('print-start');
  }, [isMain, receiptQueue, play]);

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

  const onTearStart = () => {
    const now = Date.now();
    front.current = { ...front.current, tearing: true, readyAt: readyAfterTear(front.current, now) };
    void play('paper-tear');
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
          onTear={() => setReceiptQueue(queueRef.current.slice(1))}
          onReceiptPrinted={() => void play('receipt-ready')}
          onReceiptTearStart={onTearStart}
          tearRequestedFor={tearRequestedFor}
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
          isTaskStarting={isTaskStarting}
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
