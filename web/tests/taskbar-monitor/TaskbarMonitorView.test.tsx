// @vitest-environment jsdom
// The strip's view with a fake bridge and fake timers: the poll schedule, dropped triggers,
// the position save, failure states, what each ring shows and the appearance.
import { act, render, screen } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MOVED_EVENT, type ShellBridge } from '../../src/lib/bridge';
import { injectBridge, standInSampleShell } from '../testing/injectBridge';
import type { BridgeEvent, MonitorData } from '../../src/lib/types';
import { TaskbarMonitorView } from '../../src/features/taskbar-monitor/TaskbarMonitorView';

const NOW = Date.parse('2026-05-04T08:00:00Z');

function monitorData(overrides: Partial<MonitorData> = {}): MonitorData {
  return {
    usage: {
      observedAt: '2026-05-04T07:59:50Z',
      source: 'app-server',
      limitId: null,
      limitName: null,
      planType: 'plus',
      primary: { scope: 'primary', usedPercent: 30, remainingPercent: 70, windowMinutes: 300, resetsAt: 0 },
      secondary: { scope: 'secondary', usedPercent: 60, remainingPercent: 40, windowMinutes: 10080, resetsAt: 0 },
    },
    available: true,
    appearance: 'retro',
    allowDragging: true,
    vertical: false,
    performanceMonitorEnabled: true,
    performanceMetrics: { cpu: true, memory: true, disk: true, network: true },
    performance: {
      sampledAt: '2026-05-04T08:00:00+00:00',
      cpuPercent: 32.4,
      memoryPercent: 64,
      diskPercent: null,
      uploadBytesPerSecond: 128_000,
      downloadBytesPerSecond: 2_400_000,
      errors: { memory: '无法读取内存' },
    },
    ...overrides,
  };
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

// A bridge whose get_monitor_data answers wait until the test settles them.
function fakeShell() {
  const calls: Array<[string, unknown]> = [];
  const pending: Pending[] = [];
  const handlers = new Map<string, (e: BridgeEvent<unknown>) => void>();
  let removed = 0;
  const failing = new Set<string>();
  const bridge: ShellBridge = {
    label: 'taskbar-monitor',
    invoke(cmd, args) {
      calls.push([cmd, args]);
      if (cmd === 'get_monitor_data') return new Promise((resolve, reject) => pending.push({ resolve, reject }));
      return failing.has(cmd) ? Promise.reject('失败') : Promise.resolve(null);
    },
    async listen(event, handler) {
      handlers.set(event, handler);
      return async () => {
        handlers.delete(event);
        removed += 1;
      };
    },
  };
  return {
    bridge,
    calls,
    handlers,
    failing,
    removed: () => removed,
    polls: () => calls.filter(([c]) => c === 'get_monitor_data').length,
    fire: (event: string, payload: unknown = null) =>
      act(() => handlers.get(event)?.({ event, id: 1, payload })),
    answer: async (value: MonitorData | Error) => {
      const next = pending.shift();
      if (!next) throw new Error('no request in flight');
      await act(async () => (value instanceof Error ? next.reject(value.message) : next.resolve(value)));
    },
  };
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const label = (name: RegExp | string) => screen.getByRole('img', { name });

describe('TaskbarMonitorView', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => {
    vi.useRealTimers();
    injectBridge(null);
    delete document.documentElement.dataset.appearance;
  });

  async function mount() {
    const shell = fakeShell();
    injectBridge(shell.bridge);
    const view = render(<TaskbarMonitorView />);
    await advance(0);  // listeners registered
    return { shell, view };
  }

  it('polls every second while a metric is shown, every five seconds otherwise', async () => {
    const { shell } = await mount();
    expect(shell.polls()).toBe(1);
    await shell.answer(monitorData());
    await advance(999);
    expect(shell.polls()).toBe(1);
    await advance(1);
    expect(shell.polls()).toBe(2);
    await shell.answer(monitorData({ performanceMonitorEnabled: false }));
    await advance(4999);
    expect(shell.polls()).toBe(2);
    await advance(1);
    expect(shell.polls()).toBe(3);
    // All four switches off counts as nothing shown.
    await shell.answer(monitorData({ performanceMetrics: { cpu: false, memory: false, disk: false, network: false } }));
    await advance(1000);
    expect(shell.polls()).toBe(3);
    // A failure keeps the last interval.
    await advance(4000);
    await shell.answer(new Error('读取失败'));
    await advance(4999);
    expect(shell.polls()).toBe(4);
    await advance(1);
    expect(shell.polls()).toBe(5);
  });

  it('drops triggers while a request is in flight and restarts the schedule after one', async () => {
    const { shell } = await mount();
    shell.fire('settings-updated');
    shell.fire('usage-updated');
    expect(shell.polls()).toBe(1);
    await shell.answer(monitorData());
    await advance(500);
    shell.fire('settings-updated');  // polls now; the pending timer is replaced
    expect(shell.polls()).toBe(2);
    await shell.answer(monitorData());
    await advance(999);
    expect(shell.polls()).toBe(2);
    await advance(1);
    expect(shell.polls()).toBe(3);
  });

  it.each(['settings-updated', 'usage-updated', 'monitor-orientation'])(
    'polls at once on %s',
    async (event) => {
      const { shell } = await mount();
      await shell.answer(monitorData());
      await advance(500);
      shell.fire(event, event === 'monitor-orientation' ? false : null);
      expect(shell.polls()).toBe(2);
    },
  );

  it('saves the last position 400 ms after the last move', async () => {
    const { shell } = await mount();
    await shell.answer(monitorData());
    shell.fire(MOVED_EVENT, { x: 100, y: 1032 });
    await advance(300);
    shell.fire(MOVED_EVENT, { x: 180, y: 1032 });
    await advance(399);
    expect(shell.calls.filter(([c]) => c === 'save_monitor_position')).toEqual([]);
    await advance(1);
    expect(shell.calls.filter(([c]) => c === 'save_monitor_position')).toEqual([
      ['save_monitor_position', { x: 180, y: 1032 }],
    ]);
  });

  it('shows the quota rings, the performance rings and the rates of a fresh answer', async () => {
    const { shell, view } = await mount();
    expect(document.documentElement.dataset.appearance).toBe('modern');
    // Taken 0.1 s before it arrives.
    await advance(500);
    await shell.answer(
      monitorData({ performance: { ...monitorData().performance, sampledAt: '2026-05-04T08:00:00.400+00:00' } }),
    );
    expect(document.documentElement.dataset.appearance).toBe('retro');
    const strip = screen.getByRole('main', { name: '任务栏监视器' });
    expect([...strip.children].map((c) => c.getAttribute('aria-label'))).toEqual([
      'week额度剩余进度',
      '5h额度剩余进度',
      'CPU占用 32%',
      '内存暂不可用：无法读取内存',
      '磁盘暂不可用：等待采样',
      '网速 上传 128 KB/s，下载 2.4 MB/s',
    ]);
    const week = label('week额度剩余进度');
    expect(week.dataset.quota).toBe('week');
    expect(week.querySelector('.monitor-ring-progress')?.getAttribute('stroke-dasharray')).toBe('40 100');
    expect(label('5h额度剩余进度').dataset.quota).toBe('five-hour');
    expect(label('磁盘暂不可用：等待采样').className).toBe('monitor-ring performance-ring is-unavailable');
    expect(label('磁盘暂不可用：等待采样').querySelector('.monitor-ring-progress')).toBeNull();
    expect(label(/^网速/).textContent).toBe('↑ 128 KB/s↓ 2.4 MB/s');
    expect(view.container.querySelector('[data-icon="CPU"]')?.querySelectorAll('path, rect').length).toBe(14);
    // An ageing sample turns stale without a new answer, the moment it is 3 s old: at 3.4 s.
    await advance(2899);
    expect(label(/^CPU占用/)).toBeTruthy();
    await advance(1);
    expect(label('CPU暂不可用：等待采样或数据已过期')).toBeTruthy();
    expect(label('网速 上传 —，下载 —：等待采样或数据已过期')).toBeTruthy();
  });

  it('touches nothing on screen for an answer that shows the same, only what changed for one that does not', async () => {
    const { shell } = await mount();
    const at = (second: number) => `2026-05-04T08:00:0${second}+00:00`;
    const sample = (second: number, cpuPercent: number) =>
      monitorData({ performance: { ...monitorData().performance, sampledAt: at(second), cpuPercent } });
    await shell.answer(sample(0, 32.4));
    const strip = screen.getByRole('main', { name: '任务栏监视器' });
    const changed: Node[] = [];
    const observer = new MutationObserver((records) => records.forEach((r) => changed.push(r.target)));
    observer.observe(strip, { subtree: true, childList: true, attributes: true, characterData: true });

    // A new sample each second with the same values: a new sample time, nothing else. The
    // rings stay fresh all along (stale would come 3.4 s after the first sample).
    for (let second = 1; second <= 5; second += 1) {
      await advance(1000);
      await shell.answer(sample(second, 32.4));
    }
    await advance(0);
    expect(changed).toEqual([]);
    expect(label('CPU占用 32%')).toBeTruthy();

    // A CPU value that changes: the CPU ring's arc and label change, and nothing else.
    await advance(1000);
    await shell.answer(sample(6, 57.2));
    await advance(0);
    observer.disconnect();
    const cpu = label('CPU占用 57%');
    expect(cpu.querySelector('.monitor-ring-progress')?.getAttribute('stroke-dasharray')).toBe('57.2 100');
    expect(changed.length).toBeGreaterThan(0);
    expect(changed.every((node) => cpu.contains(node))).toBe(true);
  });

  it('writes new readings onto the strip without rendering it, and renders when the shape changes', async () => {
    const shell = fakeShell();
    injectBridge(shell.bridge);
    let commits = 0;
    render(
      <Profiler id="strip" onRender={() => (commits += 1)}>
        <TaskbarMonitorView />
      </Profiler>,
    );
    await advance(0);
    const at = (second: number) => `2026-05-04T08:00:0${second}+00:00`;
    const sample = (second: number, readings: Partial<MonitorData['performance']>) =>
      monitorData({ performance: { ...monitorData().performance, sampledAt: at(second), ...readings } });
    await shell.answer(sample(0, {}));
    const settled = commits;

    // Readings of every kind change each second: the screen follows, React renders nothing.
    for (let second = 1; second <= 3; second += 1) {
      await advance(1000);
      await shell.answer(sample(second, { cpuPercent: 10 * second, uploadBytesPerSecond: 1000 * second, downloadBytesPerSecond: 5 }));
    }
    expect(commits).toBe(settled);
    const cpu = label('CPU占用 30%');
    expect(cpu.querySelector('.monitor-ring-progress')?.getAttribute('stroke-dasharray')).toBe('30 100');
    expect(label('网速 上传 3.0 KB/s，下载 5 B/s').textContent).toBe('↑ 3.0 KB/s↓ 5 B/s');

    // A reading that is no number, an error gone: the strip renders again.
    await advance(1000);
    await shell.answer(sample(4, { cpuPercent: null, memoryPercent: 12, errors: {} }));
    expect(commits).toBeGreaterThan(settled);
    expect(label('CPU暂不可用：等待采样')).toBeTruthy();
    expect(label('内存占用 12%').querySelector('.monitor-ring-progress')?.getAttribute('stroke-dasharray')).toBe('12 100');
  });

  it('clears rates written onto the strip once the sample turns stale', async () => {
    const { shell } = await mount();
    const sample = (second: number, uploadBytesPerSecond: number) =>
      monitorData({ performance: { ...monitorData().performance, sampledAt: `2026-05-04T08:00:0${second}+00:00`, uploadBytesPerSecond } });
    await shell.answer(sample(0, 1000));
    await advance(1000);
    await shell.answer(sample(1, 5000));
    const rates = label(/^网速/);
    expect(rates.textContent).toBe('↑ 5.0 KB/s↓ 2.4 MB/s');
    // No answer after that: the render for the stale sample replaces the written rates too.
    await advance(3000);
    expect(rates.getAttribute('aria-label')).toBe('网速 上传 —，下载 —：等待采样或数据已过期');
    expect(rates.textContent).toBe('↑ —↓ —');
  });

  it('draws a sample that turned stale between answers fresh again when a fresh one comes', async () => {
    const { shell } = await mount();
    await shell.answer(monitorData());  // sampled at 0 s: stale from 3 s on
    await advance(4000);
    expect(label('CPU暂不可用：等待采样或数据已过期')).toBeTruthy();
    // The same answer but for a new sample time and CPU value.
    await shell.answer(
      monitorData({ performance: { ...monitorData().performance, sampledAt: '2026-05-04T08:00:04+00:00', cpuPercent: 71 } }),
    );
    expect(label('CPU占用 71%').querySelector('.monitor-ring-progress')?.getAttribute('stroke-dasharray')).toBe('71 100');
    expect(label('网速 上传 128 KB/s，下载 2.4 MB/s')).toBeTruthy();
  });

  it('hides what is switched off and marks rings without data unavailable', async () => {
    const { shell } = await mount();
    await shell.answer(
      monitorData({
        available: false,
        performanceMetrics: { cpu: false, memory: true, disk: false, network: true },
        performance: { ...monitorData().performance, errors: { network: '网卡不可用' } },
      }),
    );
    const strip = screen.getByRole('main');
    expect([...strip.children].map((c) => c.getAttribute('aria-label'))).toEqual([
      'week额度暂不可用',
      '5h额度暂不可用',
      '内存占用 64%',
      '网速 上传 —，下载 —：网卡不可用',
    ]);
    await advance(1000);
    await shell.answer(monitorData({ performanceMonitorEnabled: false, usage: null }));
    expect([...strip.children].map((c) => c.getAttribute('aria-label'))).toEqual([
      'week额度暂不可用',
      '5h额度暂不可用',
    ]);
  });

  it('marks everything failed on a failed answer, a window error, a failed drag or save', async () => {
    const { shell } = await mount();
    const failedLabels = [
      'week额度暂不可用',
      '5h额度暂不可用',
      'CPU暂不可用：数据读取失败',
      '内存暂不可用：数据读取失败',
      '磁盘暂不可用：数据读取失败',
      '网速 上传 —，下载 —：数据读取失败',
    ];
    const labels = () => [...screen.getByRole('main').children].map((c) => c.getAttribute('aria-label'));
    await shell.answer(monitorData());
    const recover = async () => {
      await advance(1000);
      await shell.answer(monitorData());
      expect(labels()[0]).toBe('week额度剩余进度');
    };

    await advance(1000);
    await shell.answer(new Error('读取失败'));
    expect(labels()).toEqual(failedLabels);  // the last data stays, drawn as failed
    await recover();

    shell.fire('monitor-window-error', '无法初始化任务栏监视器窗口保护');
    expect(labels()).toEqual(failedLabels);
    await recover();

    shell.failing.add('plugin:window|start_dragging');
    await act(async () => {
      screen.getByRole('main').dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0 }));
    });
    expect(shell.calls.at(-1)?.[0]).toBe('plugin:window|start_dragging');
    expect(labels()).toEqual(failedLabels);
    await recover();

    shell.failing.add('save_monitor_position');
    shell.fire(MOVED_EVENT, { x: 5, y: 6 });
    await advance(400);
    expect(labels()).toEqual(failedLabels);
  });

  it('starts a drag only on a primary press while dragging is allowed', async () => {
    const { shell } = await mount();
    const press = (button: number) =>
      act(async () => {
        screen.getByRole('main').dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button }));
      });
    const drags = () => shell.calls.filter(([c]) => c === 'plugin:window|start_dragging').length;
    await press(0);
    expect(drags()).toBe(0);  // no answer yet
    await shell.answer(monitorData({ allowDragging: false }));
    await press(0);
    expect(drags()).toBe(0);
    await advance(1000);
    await shell.answer(monitorData());
    await press(2);
    expect(drags()).toBe(0);
    await press(0);
    expect(drags()).toBe(1);
  });

  it('stops everything when unmounted', async () => {
    const { shell, view } = await mount();
    view.unmount();
    await advance(0);
    expect(shell.removed()).toBe(5);
    await shell.answer(monitorData());  // completes late: nothing changes, nothing re-armed
    await advance(10_000);
    expect(shell.polls()).toBe(1);
  });

  it('in a plain browser polls the sample shell as it would the core', async () => {
    standInSampleShell('?view=taskbar-monitor');
    render(<TaskbarMonitorView />);
    await advance(0);
    expect(screen.getAllByRole('img').length).toBe(6);
    expect(label('5h额度剩余进度')).toBeTruthy();
    // Each answer is a sample taken then: the readings stay fresh.
    await advance(10_000);
    expect(label('CPU占用 32%')).toBeTruthy();
  });
});
