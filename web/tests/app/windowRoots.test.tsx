// @vitest-environment jsdom
// The roots of the `main` and `workspace` windows, against a fake shell and fake timers. The
// components they draw are stand-ins that keep the props they were given, so a test can act as
// the widget, the receipt printer or the settings page would.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CompactWidgetProps } from '../../src/features/widget/CompactWidget';
import type { SettingsPageProps } from '../../src/features/settings/SettingsPage';
import type { ImportProgress } from '../../src/lib/types';
import { dashboardWith, fakeShell, receipt, screen1080, type FakeShell } from './fakeShell';
import { injectBridge } from '../testing/injectBridge';

const seen = vi.hoisted(() => ({
  widget: null as CompactWidgetProps | null,
  settings: null as SettingsPageProps | null,
  ledger: null as { onClose(): void; onSettings(): void } | null,
}));

vi.mock('../../src/features/widget/CompactWidget', () => ({
  CompactWidget: (props: CompactWidgetProps) => {
    seen.widget = props;
    return <div data-testid="widget">{props.footerNotice}</div>;
  },
}));
vi.mock('../../src/features/ledger/LedgerPage', () => ({
  LedgerPage: (props: { onClose(): void; onSettings(): void }) => {
    seen.ledger = props;
    return <div data-testid="ledger" />;
  },
}));
vi.mock('../../src/features/settings/SettingsPage', () => ({
  SettingsPage: (props: SettingsPageProps) => {
    seen.settings = props;
    return <div data-testid="settings" />;
  },
}));
vi.mock('../../src/components/RuntimeNotice', () => ({
  RuntimeNotice: (props: { message: string; onDismiss(): void }) => (
    <aside data-testid="runtime-notice">
      {props.message}
      <button onClick={props.onDismiss}>知道了</button>
    </aside>
  ),
}));
vi.mock('../../src/components/ImportJobNotice', () => ({
  ImportJobNotice: (props: { progress: ImportProgress; onCancel(): void; onDismiss(): void }) => (
    <aside data-testid="job-notice">
      {props.progress.jobId}:{props.progress.status}
      <button onClick={props.onCancel}>取消</button>
      <button onClick={props.onDismiss}>知道了</button>
    </aside>
  ),
}));
vi.mock('../../src/components/PixelConfirmDialog', () => ({
  PixelConfirmDialog: (props: {
    title: string;
    description: string;
    confirmLabel: string;
    holdDurationMs?: number;
    onConfirm(): void;
    onCancel(): void;
  }) => (
    <div role="alertdialog" data-hold={String(props.holdDurationMs)}>
      <h2>{props.title}</h2>
      <p>{props.description}</p>
      <button onClick={props.onCancel}>取消</button>
      <button onClick={props.onConfirm}>{props.confirmLabel}</button>
    </div>
  ),
}));

// Lets promises settle and runs what is due within `ms` of fake time.
async function advance(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

// Each test gets fresh page modules, so the per-window sound guard starts empty. Without a
// shell the page is in a plain browser at `search`, on the sample shell, as the entry puts it.
async function start(shell: FakeShell | null, search = '') {
  vi.resetModules();
  const bridge = await import('../../src/lib/bridge');
  injectBridge(shell?.bridge ?? null);
  if (!shell) {
    const { sampleShell } = await import('../../src/lib/sampleShell');
    bridge.standInForShell(sampleShell({ search, show: (next) => browserShown.push(next) }));
  }
  const { pickView } = await import('../../src/app/entry');
  const { WindowRoot } = await import('../../src/app/WindowRoot');
  const view = pickView(search, bridge.currentWindowLabel());
  if (view.kind === 'taskbar-monitor') throw new Error('not the main or the workspace window');
  const result = render(<WindowRoot view={view} />);
  await advance();
  return result;
}

function job(overrides: Partial<ImportProgress> = {}): ImportProgress {
  return {
    jobId: 'job-1',
    status: 'running',
    scope: 'all',
    operation: 'incremental',
    userInitiated: true,
    processedFiles: 0,
    totalFiles: 4,
    processedBytes: 0,
    totalBytes: 100,
    importedTurns: 0,
    message: null,
    ...overrides,
  };
}

// The queries the sample shell asked the browser page to show.
let browserShown: string[] = [];

const widget = () => {
  if (!seen.widget) throw new Error('no widget drawn');
  return seen.widget;
};

beforeEach(() => {
  vi.useFakeTimers({
    toFake: [
      'setTimeout',
      'clearTimeout',
      'setInterval',
      'clearInterval',
      'Date',
      'performance',
      'requestAnimationFrame',
      'cancelAnimationFrame',
    ],
  });
  vi.setSystemTime(Date.parse('2026-03-02T10:00:00Z'));
  seen.widget = null;
  seen.settings = null;
  seen.ledger = null;
  browserShown = [];
});

afterEach(() => {
  vi.useRealTimers();
});

describe('dashboard loads', () => {
  it('in a plain browser: the sample data and a sample receipt', async () => {
    await start(null);
    expect(screen.getByTestId('widget')).toBeTruthy();
    expect(widget().receiptQueue.map((r) => r.turnId)).toEqual(['demo-turn']);
    expect(widget().dashboard.settings.onboardingComplete).toBe(true);
    expect(document.documentElement.dataset.appearance).toBe('modern');
  });

  it('in a plain browser the widget opens the workspace pages at their address', async () => {
    await start(null);
    act(() => widget().onLedger());
    await advance();
    act(() => widget().onSettings());
    await advance();
    expect(browserShown).toEqual(['?view=ledger', '?view=settings']);
    expect(screen.getByTestId('widget')).toBeTruthy();
  });

  it.each([
    ['?view=ledger', 'ledger'],
    ['?view=settings', 'settings'],
  ])('in a plain browser %s is the workspace window on the sample data', async (search, page) => {
    await start(null, search);
    expect(screen.getByTestId(page)).toBeTruthy();
    if (page === 'settings') expect(seen.settings?.settings.onboardingComplete).toBe(true);
    act(() => (page === 'ledger' ? seen.ledger!.onClose() : seen.settings!.onClose()));
    await advance();
    expect(browserShown).toEqual(['']);
  });

  it('the boot screen retries every 5 s until a dashboard arrives, then refreshes every minute', async () => {
    const shell = fakeShell('main');
    shell.answer('get_dashboard', new Error('database is locked'));
    await start(shell);
    expect(screen.getByText('正在启动 Zorvane…')).toBeTruthy();
    expect(screen.getByText('无法读取账本：database is locked')).toBeTruthy();
    await advance(4999);
    expect(shell.count('get_dashboard')).toBe(1);
    await advance(1);
    expect(shell.count('get_dashboard')).toBe(2);

    shell.answer('get_dashboard', dashboardWith());
    await advance(5000);
    expect(screen.getByTestId('widget')).toBeTruthy();
    expect(shell.count('get_dashboard')).toBe(3);
    await advance(59_999);
    expect(shell.count('get_dashboard')).toBe(3);
    await advance(1);
    expect(shell.count('get_dashboard')).toBe(4);
  });

  it('no minute refresh while onboarding is not complete', async () => {
    const shell = fakeShell('main', dashboardWith({ onboardingComplete: false }));
    await start(shell);
    await advance(120_000);
    expect(shell.count('get_dashboard')).toBe(1);
  });

  it('a failed later load keeps the dashboard and shows the reason', async () => {
    const shell = fakeShell('main');
    await start(shell);
    shell.answer('get_dashboard', new Error('磁盘 I/O 错误'));
    act(() => shell.emit('pricing-updated', null));
    await advance();
    expect(screen.getByTestId('widget')).toBeTruthy();
    expect(screen.getByTestId('runtime-notice').textContent).toContain('无法读取账本：磁盘 I/O 错误');
    expect(widget().dataUnavailableMessage).toBe('账本消耗暂时无法更新');
    expect(shell.sounds()).toEqual(['notification-error']);
  });

  it.each([
    ['a source error', { source: 'x', usageError: null, fail: false }, '本地消耗暂时无法更新'],
    ['a usage error of the dashboard', { source: '', usageError: '额度查询超时', fail: false }, '订阅额度暂时无法更新'],
    ['no error', { source: '', usageError: null, fail: false }, ''],
  ])('the screen message for %s', async (_name, c, text) => {
    const shell = fakeShell('main', dashboardWith({}, { usageError: c.usageError }));
    await start(shell);
    if (c.source) act(() => shell.emit('source-error', '无法监听会话日志'));
    expect(widget().dataUnavailableMessage).toBe(text);
  });

  it('settings-updated is adopted, and the appearance follows the held settings', async () => {
    const shell = fakeShell('main');
    await start(shell);
    expect(document.documentElement.dataset.appearance).toBe('retro');
    act(() => shell.emit('settings-updated', { ...widget().dashboard.settings, appearance: 'liquid', windowLayer: 'bottom' }));
    await advance();
    expect(document.documentElement.dataset.appearance).toBe('liquid');
    expect(widget().windowLayer).toBe('bottom');
  });

  it('removes every listener when it ends', async () => {
    const shell = fakeShell('workspace');
    const view = await start(shell);
    expect(shell.listenerCount('receipt-created')).toBe(1);
    expect(shell.listenerCount('zorvane://close-requested')).toBe(1);
    view.unmount();
    await advance();
    for (const event of ['receipt-created', 'import-progress', 'task-activity', 'navigate-workspace', 'zorvane://close-requested']) {
      expect(shell.listenerCount(event)).toBe(0);
    }
  });
});

describe('the receipt queue', () => {
  async function mainWithWidget() {
    const shell = fakeShell('main');
    await start(shell);
    return shell;
  }

  // The printer's own timing, as the slip would call back.
  async function printed() {
    act(() => widget().onReceiptPrinted());
    await advance();
  }

  it('two receipts 1 s apart: one printed, the second only chimes when the first is ready', async () => {
    const shell = await mainWithWidget();
    act(() => shell.emit('receipt-created', receipt('turn-a')));
    await advance();
    expect(widget().receiptQueue.map((r) => r.turnId)).toEqual(['turn-a']);
    expect(shell.sounds()).toEqual(['print-start']);

    await advance(1000);
    act(() => shell.emit('receipt-created', receipt('turn-b')));
    await advance();
    expect(widget().receiptQueue.map((r) => r.turnId)).toEqual(['turn-a']);

    await advance(400);
    await printed(); // 1400 ms after turn-a came to the front
    expect(shell.sounds()).toEqual(['print-start', 'receipt-ready']);
    await advance(649);
    expect(shell.sounds()).toHaveLength(2);
    await advance(1); // 2050 ms
    expect(shell.sounds()).toEqual(['print-start', 'receipt-ready', 'receipt-ready']);
    expect(widget().receiptQueue).toHaveLength(1);
    // Each receipt reloads the dashboard.
    expect(shell.count('get_dashboard')).toBe(3);
  });

  it('a receipt 5 s later tears the shown one; one arriving during the tear chimes after it', async () => {
    const shell = await mainWithWidget();
    act(() => shell.emit('receipt-created', receipt('turn-a')));
    await advance(5000);
    act(() => shell.emit('receipt-created', receipt('turn-b')));
    await advance();
    expect(widget().receiptQueue.map((r) => r.turnId)).toEqual(['turn-a', 'turn-b']);
    expect(widget().tearRequestedFor).toBe('turn-a');

    act(() => widget().onReceiptTearStart());
    await advance(100);
    act(() => shell.emit('receipt-created', receipt('turn-c')));
    await advance();
    expect(widget().receiptQueue).toHaveLength(2);
    await advance(300);
    expect(shell.sounds()).toEqual(['print-start', 'paper-tear']);

    await advance(20); // 420 ms after the tear began
    act(() => widget().onTear());
    await advance();
    expect(widget().receiptQueue.map((r) => r.turnId)).toEqual(['turn-b']);
    expect(widget().tearRequestedFor).toBe('');
    expect(shell.sounds().filter((s) => s === 'print-start')).toHaveLength(2);
    // turn-c never prints; its chime waits for the front receipt.
    await advance(2050);
    expect(shell.sounds()).toContain('receipt-ready');
    expect(widget().receiptQueue.map((r) => r.turnId)).toEqual(['turn-b']);
  });

  it('a torn last receipt empties the printer and the window shrinks back', async () => {
    const shell = await mainWithWidget();
    act(() => shell.emit('receipt-created', receipt('turn-a')));
    await advance();
    // The print resize comes before the receipt reaches the queue.
    const ops = shell.windowOps();
    expect(ops.indexOf('set_size 250x645')).toBeGreaterThan(-1);
    act(() => widget().onReceiptTearStart());
    act(() => widget().onTear());
    await advance();
    expect(widget().receiptQueue).toEqual([]);
    expect(shell.windowOps().at(-4)).toBe('set_size 250x270');
  });

  it('an absorbed receipt resizes the window once, with no layout run', async () => {
    const shell = await mainWithWidget();
    act(() => shell.emit('receipt-created', receipt('turn-a')));
    await advance(500);
    const before = shell.windowOps().length;
    act(() => shell.emit('receipt-created', receipt('turn-b')));
    await advance();
    expect(shell.windowOps().slice(before)).toEqual(['current_monitor', 'set_size 250x645']);
  });

  it('the workspace window queues receipts without any sound or window operation', async () => {
    const shell = fakeShell('workspace');
    await start(shell);
    act(() => shell.emit('receipt-created', receipt('turn-a')));
    await advance(5000);
    act(() => shell.emit('receipt-created', receipt('turn-b')));
    act(() => shell.emit('task-activity', { activeTaskCount: 1, justStarted: true, justAborted: true }));
    act(() => shell.emit('import-progress', job({ status: 'complete' })));
    await advance(3000);
    expect(shell.sounds()).toEqual([]);
    expect(shell.windowOps()).toEqual([]);
    expect(screen.getByTestId('ledger')).toBeTruthy();
  });

  it('a receipt clears the source error', async () => {
    const shell = await mainWithWidget();
    act(() => shell.emit('source-error', '无法读取会话日志'));
    await advance();
    expect(screen.getByTestId('runtime-notice').textContent).toContain('无法读取会话日志');
    act(() => shell.emit('receipt-created', receipt('turn-a')));
    await advance();
    expect(screen.queryByTestId('runtime-notice')).toBeNull();
  });
});

describe('import jobs', () => {
  it('a job the user started: silent while running, one chime when complete, even twice told', async () => {
    const shell = fakeShell('main');
    await start(shell);
    act(() => shell.emit('import-progress', job()));
    act(() => shell.emit('import-progress', job({ processedFiles: 2 })));
    await advance();
    expect(screen.getByTestId('job-notice').textContent).toContain('job-1:running');
    expect(shell.count('get_dashboard')).toBe(1);
    act(() => shell.emit('import-progress', job({ status: 'complete' })));
    await advance(500);
    act(() => shell.emit('import-progress', job({ status: 'complete' })));
    await advance();
    expect(shell.sounds()).toEqual(['receipt-ready']);
    expect(shell.count('get_dashboard')).toBe(3);
  });

  it('a dismissed notice stays hidden until its job reports again', async () => {
    const shell = fakeShell('main');
    await start(shell);
    act(() => shell.emit('import-progress', job({ status: 'complete' })));
    await advance();
    fireEvent.click(screen.getByText('知道了'));
    await advance();
    expect(screen.queryByTestId('job-notice')).toBeNull();
    // A reload that carries the same job does not bring it back.
    shell.answer('get_dashboard', dashboardWith({}, { importProgress: job({ status: 'complete' }) }));
    act(() => shell.emit('pricing-updated', null));
    await advance();
    expect(screen.queryByTestId('job-notice')).toBeNull();
    act(() => shell.emit('import-progress', job({ status: 'complete', importedTurns: 3 })));
    await advance();
    expect(screen.getByTestId('job-notice')).toBeTruthy();
  });

  it.each([
    ['the start-up import that finds nothing', job({ userInitiated: false, status: 'complete' }), false, []],
    ['a running start-up import', job({ userInitiated: false }), false, []],
    ['the start-up import that imports turns', job({ userInitiated: false, status: 'complete', importedTurns: 4 }), true, ['receipt-ready']],
    ['a failed start-up import', job({ userInitiated: false, status: 'error', message: '后台分析失败：x' }), true, ['notification-error']],
    ['a cancelled job of the user', job({ status: 'cancelled' }), true, ['import-cancelled']],
  ])('%s', async (_name, progress, noticed, sounds) => {
    const shell = fakeShell('main');
    await start(shell);
    act(() => shell.emit('import-progress', progress));
    await advance();
    expect(screen.queryByTestId('job-notice') !== null).toBe(noticed);
    expect(shell.sounds()).toEqual(sounds);
  });

  it('the notice makes room below the register', async () => {
    const shell = fakeShell('main', dashboardWith({ appearance: 'liquid' }));
    await start(shell);
    act(() => shell.emit('import-progress', job()));
    await advance();
    expect(shell.windowOps()).toContain('set_size 250x420');
    act(() => shell.emit('settings-updated', { ...widget().dashboard.settings, appearance: 'modern' }));
    await advance();
    expect(shell.windowOps()).toContain('set_size 250x395');
  });

  it.each([
    ['succeeds', null, false],
    ['fails', new Error('没有运行的任务'), true],
  ])('cancelling an import that %s', async (_name, answer, shown) => {
    const shell = fakeShell('main');
    shell.answer('cancel_history_import', answer ?? true);
    await start(shell);
    act(() => shell.emit('import-progress', job()));
    await advance();
    fireEvent.click(screen.getByText('取消'));
    await advance();
    expect(shell.commands()).toContain('cancel_history_import');
    const notice = screen.queryByTestId('runtime-notice');
    expect(notice?.textContent ?? '').toBe(shown ? '取消后台分析失败：没有运行的任务知道了' : '');
  });
});

describe('task activity', () => {
  it('a start shakes the register on the next frame for 3 s and plays task-start', async () => {
    const shell = fakeShell('main');
    await start(shell);
    act(() => shell.emit('task-activity', { activeTaskCount: 1, justStarted: true, justAborted: false }));
    expect(widget().isTaskStarting).toBe(false);
    await advance(100); // the next display frame has come
    expect(widget().isTaskStarting).toBe(true);
    expect(widget().isRunning).toBe(true);
    await advance(2850);
    expect(widget().isTaskStarting).toBe(true);
    await advance(200);
    expect(widget().isTaskStarting).toBe(false);
    expect(shell.sounds()).toEqual(['task-start']);
  });

  it('a second start restarts the shake; no open task stops it at once', async () => {
    const shell = fakeShell('main');
    await start(shell);
    act(() => shell.emit('task-activity', { activeTaskCount: 1, justStarted: true, justAborted: false }));
    await advance(2000);
    act(() => shell.emit('task-activity', { activeTaskCount: 2, justStarted: true, justAborted: false }));
    expect(widget().isTaskStarting).toBe(false);
    await advance(2500);
    expect(widget().isTaskStarting).toBe(true);
    act(() => shell.emit('task-activity', { activeTaskCount: 0, justStarted: false, justAborted: true }));
    await advance();
    expect(widget().isTaskStarting).toBe(false);
    expect(widget().isRunning).toBe(false);
    await advance(5000);
    expect(widget().isTaskStarting).toBe(false);
    expect(shell.sounds()).toEqual(['task-start', 'task-start', 'task-aborted']);
  });

  it('a start reported with no open task neither shakes nor sounds', async () => {
    const shell = fakeShell('main');
    await start(shell);
    act(() => shell.emit('task-activity', { activeTaskCount: 0, justStarted: true, justAborted: false }));
    await advance(100);
    expect(widget().isTaskStarting).toBe(false);
    expect(shell.sounds()).toEqual([]);
  });
});

describe('runtime messages', () => {
  it('a dismissed message stays hidden while unchanged, returns on a new text or after being empty', async () => {
    const shell = fakeShell('main');
    await start(shell);
    act(() => shell.emit('source-error', '日志目录不可读'));
    await advance();
    fireEvent.click(screen.getByText('知道了'));
    await advance();
    expect(screen.queryByTestId('runtime-notice')).toBeNull();
    act(() => shell.emit('source-error', '日志目录不可读'));
    await advance();
    expect(screen.queryByTestId('runtime-notice')).toBeNull();

    // Each showing sounds; the sound guard drops a repeat within 120 ms, so time passes here.
    await advance(200);
    act(() => shell.emit('source-error', '日志目录已删除'));
    await advance(200);
    expect(screen.getByTestId('runtime-notice').textContent).toContain('日志目录已删除');
    fireEvent.click(screen.getByText('知道了'));
    act(() => shell.emit('receipt-created', receipt('turn-a'))); // clears the error
    await advance(200);
    act(() => shell.emit('source-error', '日志目录已删除'));
    await advance();
    expect(screen.getByTestId('runtime-notice')).toBeTruthy();
    expect(shell.sounds().filter((s) => s === 'notification-error')).toHaveLength(3);
  });

  it('the workspace shows the message in its own slot, without a sound', async () => {
    const shell = fakeShell('workspace');
    await start(shell);
    act(() => shell.emit('source-error', '日志目录不可读'));
    await advance();
    const notice = screen.getByTestId('runtime-notice');
    expect(notice.parentElement?.className).toBe('workspace-notice-slot');
    expect(shell.sounds()).toEqual([]);
  });
});

describe('widget settings', () => {
  it.each([
    ['window layer', { windowLayer: 'top' }, 'onToggleWindowLayer', { windowLayer: 'bottom' }],
    ['window layer back', { windowLayer: 'bottom' }, 'onToggleWindowLayer', { windowLayer: 'top' }],
    ['dragging off', { allowDragging: true, recommendedPosition: false }, 'onToggleDragging', { allowDragging: false }],
    ['dragging on ends the recommended place', { allowDragging: true, recommendedPosition: true }, 'onToggleDragging', { allowDragging: true, recommendedPosition: false }],
    ['recommended position', { recommendedPosition: false }, 'onToggleRecommendedPosition', { recommendedPosition: true }],
  ] as const)('%s', async (_name, held, toggle, change) => {
    const shell = fakeShell('main', dashboardWith(held));
    await start(shell);
    const before = widget().dashboard.settings;
    act(() => widget()[toggle]());
    await advance();
    const sent = shell.calls.find((c) => c.cmd === 'save_settings')?.args?.settings;
    expect(sent).toEqual({ ...before, ...change });
    expect(widget().dashboard.settings).toEqual({ ...before, ...change });
  });

  it('a failed save is shown; a later successful toggle clears it', async () => {
    const shell = fakeShell('main');
    shell.answer('save_settings', new Error('database is locked'));
    await start(shell);
    act(() => widget().onToggleWindowLayer());
    await advance();
    expect(screen.getByTestId('runtime-notice').textContent).toContain('保存组件设置失败：database is locked');
    expect(widget().windowLayer).toBe('top');
    shell.answer('save_settings', null);
    act(() => widget().onToggleWindowLayer());
    await advance();
    expect(screen.queryByTestId('runtime-notice')).toBeNull();
    expect(widget().windowLayer).toBe('bottom');
  });

  it('the window layer decides whether the widget stays on top', async () => {
    const shell = fakeShell('main', dashboardWith({ windowLayer: 'bottom' }));
    await start(shell);
    expect(shell.windowOps().filter((op) => op.startsWith('set_'))).toEqual([
      'set_size 250x270',
      'set_always_on_top false',
      'set_always_on_bottom false',
    ]);
  });
});

describe('window placement', () => {
  it('a layout run that a newer one overtakes before its monitor answer does nothing', async () => {
    const shell = fakeShell('main');
    let asked = 0;
    // The first monitor answer comes late; the later ones at once.
    shell.answer('plugin:window|current_monitor', () => {
      asked += 1;
      const monitor = screen1080;
      return asked === 1 ? new Promise((resolve) => setTimeout(() => resolve(monitor), 100)) : monitor;
    });
    await start(shell);
    act(() => shell.emit('settings-updated', { ...widget().dashboard.settings, windowLayer: 'bottom' }));
    await advance(200);
    const layering = shell.windowOps().filter((op) => op.startsWith('set_'));
    expect(layering).toEqual(['set_size 250x270', 'set_always_on_top false', 'set_always_on_bottom false']);
  });

  it('the recommended position docks the widget and shows its mounts; off, it stays put', async () => {
    const shell = fakeShell('main', dashboardWith({ recommendedPosition: true }));
    await start(shell);
    expect(shell.windowOps()).toContain('set_position 1670,80');
    expect(widget().showEdgeMounts).toBe(true);
    expect(widget().allowDragging).toBe(false);

    shell.answer('plugin:window|outer_position', { x: 1670, y: 80 });
    const off = { ...widget().dashboard.settings, recommendedPosition: false };
    shell.answer('get_dashboard', dashboardWith(off));
    act(() => shell.emit('settings-updated', off));
    await advance(200);
    const before = shell.windowOps().length;
    act(() => shell.emit('receipt-created', receipt('turn-a')));
    await advance();
    expect(shell.windowOps().slice(before).filter((op) => op.startsWith('set_position'))).toEqual([]);
    // Still on the edge: the snap keeps the mounts.
    expect(widget().showEdgeMounts).toBe(true);
  });
});

describe('open, navigate and close', () => {
  it('the widget opens the workspace and then plays page-open; a refused open stays silent', async () => {
    const shell = fakeShell('main');
    await start(shell);
    act(() => widget().onSettings());
    await advance();
    expect(shell.calls.find((c) => c.cmd === 'open_workspace')?.args).toEqual({ view: 'settings' });
    expect(shell.sounds()).toEqual(['page-open']);
    shell.answer('open_workspace', new Error('窗口创建失败'));
    await advance(200);
    act(() => widget().onLedger());
    await advance();
    expect(shell.sounds()).toEqual(['page-open']);
  });

  it('the tray entries open the workspace from the main window only', async () => {
    for (const label of ['main', 'workspace'] as const) {
      const shell = fakeShell(label);
      const view = await start(shell);
      act(() => shell.emit('open-ledger', null));
      act(() => shell.emit('open-settings', null));
      await advance();
      const opened = shell.calls.filter((c) => c.cmd === 'open_workspace').map((c) => c.args?.view);
      expect(opened).toEqual(label === 'main' ? ['ledger', 'settings'] : []);
      view.unmount();
    }
  });

  it('the workspace switches pages with page-open, and "compact" is ignored', async () => {
    const shell = fakeShell('workspace');
    await start(shell, '?view=settings');
    expect(screen.getByTestId('settings')).toBeTruthy();
    act(() => seen.settings!.onBack());
    await advance();
    expect(screen.getByTestId('ledger')).toBeTruthy();
    act(() => shell.emit('navigate-workspace', 'compact'));
    await advance();
    expect(screen.getByTestId('ledger')).toBeTruthy();
    act(() => shell.emit('navigate-workspace', 'settings'));
    await advance();
    expect(screen.getByTestId('settings')).toBeTruthy();
    // The event switches without a sound.
    expect(shell.sounds()).toEqual(['page-open']);
  });

  it('closing the settings with unsaved changes asks first; cancel keeps, confirm closes', async () => {
    const shell = fakeShell('workspace');
    await start(shell, '?view=settings');
    act(() => seen.settings!.onDirtyChange(true));
    act(() => seen.settings!.onClose());
    await advance();
    expect(screen.getByRole('alertdialog').textContent).toContain('当前修改尚未保存。关闭设置窗口后，这些修改将不会生效。');
    expect(screen.getByRole('alertdialog').dataset.hold).toBe('undefined');
    fireEvent.click(screen.getByText('取消'));
    await advance();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(shell.commands()).not.toContain('close_workspace');

    act(() => seen.settings!.onClose());
    await advance();
    fireEvent.click(screen.getByText('放弃并关闭'));
    await advance();
    expect(shell.sounds()).toEqual(['page-close']);
    expect(shell.commands().at(-1)).toBe('close_workspace');
  });

  it('navigate-workspace to the ledger with unsaved changes asks with 放弃并切换', async () => {
    const shell = fakeShell('workspace');
    await start(shell, '?view=settings');
    act(() => seen.settings!.onDirtyChange(true));
    act(() => shell.emit('navigate-workspace', 'ledger'));
    await advance();
    expect(screen.getByRole('alertdialog').textContent).toContain('切换到总账后');
    fireEvent.click(screen.getByText('放弃并切换'));
    await advance();
    expect(screen.getByTestId('ledger')).toBeTruthy();
    expect(shell.sounds()).toEqual(['page-open']);
    // The settings page that reported the changes is gone: closing from the ledger asks nothing.
    act(() => shell.emit('zorvane://close-requested', null));
    await advance();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(shell.commands().at(-1)).toBe('close_workspace');
  });

  it('a close asked by the window manager is held back, then closed through the core once', async () => {
    const shell = fakeShell('workspace');
    await start(shell);
    act(() => shell.emit('zorvane://close-requested', null));
    await advance();
    expect(shell.count('plugin:window|destroy')).toBe(0);
    expect(shell.commands()).toContain('close_workspace');
    // A close already under way is not held back again.
    act(() => shell.emit('zorvane://close-requested', null));
    await advance();
    expect(shell.count('plugin:window|destroy')).toBe(1);
    expect(shell.count('close_workspace')).toBe(1);
  });

  it('after a failed close, a window-manager close with unsaved settings asks again', async () => {
    const shell = fakeShell('workspace');
    await start(shell, '?view=settings');
    shell.answer('close_workspace', new Error('窗口已失效'));
    act(() => seen.settings!.onClose());
    await advance();
    expect(shell.count('close_workspace')).toBe(1);
    // The window is still open; the user edits and closes it from the title bar.
    act(() => seen.settings!.onDirtyChange(true));
    act(() => shell.emit('zorvane://close-requested', null));
    await advance();
    expect(shell.count('plugin:window|destroy')).toBe(0);
    expect(screen.getByRole('alertdialog').textContent).toContain('放弃未保存的设置？');
    expect(shell.count('close_workspace')).toBe(1);
  });

  it('the ledger page goes to the settings page in the same window; minimise minimises', async () => {
    const shell = fakeShell('workspace');
    await start(shell);
    act(() => seen.ledger!.onSettings());
    await advance();
    expect(screen.getByTestId('settings')).toBeTruthy();
    act(() => seen.settings!.onMinimize());
    await advance();
    expect(shell.windowOps()).toEqual(['minimize']);
  });

  it('a saved settings page becomes the held settings', async () => {
    const shell = fakeShell('workspace');
    await start(shell, '?view=settings');
    act(() => seen.settings!.onSaved({ ...seen.settings!.settings, appearance: 'liquid' }));
    await advance();
    expect(document.documentElement.dataset.appearance).toBe('liquid');
  });
});

describe('first run and autostart', () => {
  it('the start button: initialize_history, then sync_autostart(true), then the dashboard', async () => {
    const shell = fakeShell('main', dashboardWith({ onboardingComplete: false }));
    shell.answer('initialize_history', job({ operation: 'initial' }));
    await start(shell);
    expect(shell.windowOps()).toEqual([
      'current_monitor',
      'set_size 680x780',
      'set_always_on_top false',
      'set_always_on_bottom false',
      'center',
    ]);
    shell.answer('get_dashboard', dashboardWith({ onboardingComplete: true }));
    fireEvent.click(screen.getByText('最近 30 天'));
    fireEvent.click(screen.getByText('显示任务标题'));
    fireEvent.click(screen.getByText('开始营业 →'));
    await advance();
    expect(shell.commands()).toEqual([
      'get_dashboard',
      'initialize_history',
      'sync_autostart',
      'get_dashboard',
      'sync_autostart',
    ]);
    expect(shell.calls.find((c) => c.cmd === 'initialize_history')?.args).toEqual({ scope: '30d', includeTitles: true });
    expect(shell.calls.find((c) => c.cmd === 'sync_autostart')?.args).toEqual({ enabled: true });
    expect(screen.getByTestId('widget')).toBeTruthy();
    expect(shell.windowOps()).toContain('set_size 250x395');
  });

  it('a refused start shows its reason and changes nothing else', async () => {
    const shell = fakeShell('main', dashboardWith({ onboardingComplete: false }));
    shell.answer('initialize_history', new Error('已有后台账本分析正在进行'));
    await start(shell);
    fireEvent.click(screen.getByText('开始营业 →'));
    await advance();
    expect(screen.getByRole('alert').textContent).toBe('无法启动后台分析：已有后台账本分析正在进行');
    expect(shell.commands()).toEqual(['get_dashboard', 'initialize_history']);
  });

  it('a failing autostart sync does not stop the start and is shown on the widget', async () => {
    const shell = fakeShell('main', dashboardWith({ onboardingComplete: false }));
    shell.answer('initialize_history', job({ operation: 'initial', userInitiated: true }));
    shell.answer('sync_autostart', new Error('无法写入登录启动项：只读文件系统'));
    await start(shell);
    shell.answer('get_dashboard', dashboardWith({ onboardingComplete: true }));
    fireEvent.click(screen.getByText('开始营业 →'));
    await advance();
    expect(screen.getByTestId('runtime-notice').textContent).toContain('无法同步开机自启：无法写入登录启动项：只读文件系统');
  });

  it('a receipt on the first-run screen does not shrink the window to the printer', async () => {
    const shell = fakeShell('main', dashboardWith({ onboardingComplete: false }));
    await start(shell);
    act(() => shell.emit('receipt-created', receipt('turn-a')));
    await advance();
    expect(shell.windowOps().filter((op) => op.startsWith('set_size'))).toEqual(['set_size 680x780', 'set_size 680x780']);
  });

  it('the workspace never shows the first-run screen', async () => {
    const shell = fakeShell('workspace', dashboardWith({ onboardingComplete: false }));
    await start(shell);
    expect(screen.getByTestId('ledger')).toBeTruthy();
  });

  it('autostart follows the held settings once onboarding is complete, once per change', async () => {
    const shell = fakeShell('workspace', dashboardWith({ autostart: false }));
    await start(shell);
    act(() => shell.emit('pricing-updated', null));
    await advance();
    act(() => shell.emit('settings-updated', { ...dashboardWith().settings, autostart: true }));
    await advance();
    const synced = shell.calls.filter((c) => c.cmd === 'sync_autostart').map((c) => c.args?.enabled);
    expect(synced).toEqual([false, true]);
  });
});
