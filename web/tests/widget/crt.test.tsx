// @vitest-environment jsdom
// The CRT as the widget shows it: which face a dashboard gets, the status line, the big number
// and meter cells, and the reset line of each quota style.
import { render, screen } from '@testing-library/react';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Dashboard } from '../../src/lib/types';
import { CompactWidget } from '../../src/features/widget/CompactWidget';
import { NOW, NOW_S, dashboard, receipt, usageWindow, widgetProps } from './fixtures';

beforeAll(() => {
  vi.stubEnv('TZ', 'UTC');
  vi.useFakeTimers({ now: NOW });
});
afterAll(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
});

function renderCrt(d: Dashboard, options: { message?: string; running?: boolean } = {}) {
  const view = render(
    <CompactWidget
      {...widgetProps({
        dashboard: d,
        dataUnavailableMessage: options.message ?? '',
        isRunning: options.running ?? false,
      })}
    />,
  );
  const crt = screen.getByRole('button', { name: '打开完整 Token 账本' });
  return { ...view, crt, screenEl: crt.querySelector('.crt__screen')! };
}

const plus = dashboard().usage!;

// One part that only its face has.
const FACES = {
  error: '.crt__data-unavailable',
  subscription: '.crt__reset',
  thirdParty: '.crt__third-party',
  unknown: '.crt__unknown:not(.crt__data-unavailable)',
};

describe('face of the CRT', () => {
  interface FaceCase {
    name: string;
    dashboard: Dashboard;
    message?: string;
    running?: boolean;
    face: string;
    // The status line [identity, state, state class] or the marker [text, class] and message.
    status?: [string, string, string];
    marker?: [string, string] | null;
    text?: string;
  }
  const unknown = dashboard({ usageMode: 'unknown' });
  const third = dashboard({ usageMode: 'thirdParty', recentReceipts: [], sourceStatus: 'error' });
  const cases: FaceCase[] = [
    {
      name: 'a data error wins over the subscription',
      dashboard: dashboard(),
      message: '订阅额度暂时无法更新',
      face: FACES.error,
      marker: ['◆ DATA ERROR', 'is-error'],
      text: '订阅额度暂时无法更新',
    },
    {
      name: 'a data error while running',
      dashboard: unknown,
      message: '本地消耗暂时无法更新',
      running: true,
      face: FACES.error,
      marker: ['▶ RUN / DATA ERR', 'is-running'],
      text: '本地消耗暂时无法更新',
    },
    {
      name: 'subscription, live',
      dashboard: dashboard(),
      face: FACES.subscription,
      status: ['PLUS / CODEX', '● LIVE', 'is-live'],
    },
    {
      name: 'subscription, live but running',
      dashboard: dashboard(),
      running: true,
      face: FACES.subscription,
      status: ['PLUS / CODEX', '▶ RUN', 'is-running'],
    },
    {
      name: 'subscription, not connected',
      dashboard: dashboard({ sourceStatus: 'error' }),
      face: FACES.subscription,
      status: ['PLUS / CODEX', '◆ STALE', 'is-stale'],
    },
    {
      name: 'subscription, connected with a usage error',
      dashboard: dashboard({ usageError: '额度查询失败' }),
      face: FACES.subscription,
      status: ['PLUS / CODEX', '◆ STALE', 'is-stale'],
    },
    {
      name: 'subscription without plan and limit names',
      dashboard: dashboard({ usage: { ...plus, planType: null, limitName: null } }),
      face: FACES.subscription,
      status: ['ACCOUNT / CODEX', '● LIVE', 'is-live'],
    },
    {
      name: 'subscription with a limit name',
      dashboard: dashboard({ usage: { ...plus, planType: 'pro', limitName: 'codex-max' } }),
      face: FACES.subscription,
      status: ['PRO / CODEX-MAX', '● LIVE', 'is-live'],
    },
    {
      name: 'third party without receipts, whatever the source status',
      dashboard: third,
      face: FACES.thirdParty,
      status: ['THIRD-PARTY', '● LOCAL', 'is-live'],
      text: '--',
    },
    {
      name: 'third party with a newest receipt',
      dashboard: dashboard({ usageMode: 'thirdParty', recentReceipts: [receipt('t1', { model: 'deepseek-v3' })] }),
      face: FACES.thirdParty,
      status: ['DEEPSEEK-V3', '● LOCAL', 'is-live'],
      text: '3.93 万',
    },
    {
      name: 'third party whose newest receipt has no model',
      dashboard: dashboard({ usageMode: 'thirdParty', recentReceipts: [receipt('t1', { model: '' })] }),
      running: true,
      face: FACES.thirdParty,
      status: ['THIRD-PARTY', '▶ RUN', 'is-running'],
    },
    {
      name: 'unknown mode',
      dashboard: unknown,
      face: FACES.unknown,
      marker: null,
      text: '等待识别使用模式',
    },
    {
      name: 'unknown mode after a failed query',
      dashboard: dashboard({ usageMode: 'unknown', usageError: 'boom' }),
      running: true,
      face: FACES.unknown,
      marker: ['▶ RUN', 'is-running'],
      text: '暂时无法获取使用信息',
    },
  ];

  it.each(cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const { screenEl } = renderCrt(c.dashboard, { message: c.message, running: c.running });
    // The scanlines come first, then exactly one face.
    expect(screenEl.firstElementChild?.className).toBe('scanlines');
    expect(screenEl.querySelectorAll(c.face)).toHaveLength(1);
    for (const other of Object.values(FACES).filter((f) => f !== c.face)) {
      expect(screenEl.querySelector(other), other).toBeNull();
    }
    if (c.status) {
      const [identity, state] = screenEl.querySelectorAll('.crt__status span');
      expect([identity.textContent, identity.getAttribute('title')]).toEqual([c.status[0], c.status[0]]);
      expect([state.textContent, state.className]).toEqual([c.status[1], c.status[2]]);
    }
    if (c.marker !== undefined) {
      const marker = screenEl.querySelector('.crt__unknown > span');
      expect(marker && [marker.textContent, marker.className]).toEqual(c.marker);
    }
    if (c.text) expect(screenEl.textContent).toContain(c.text);
    if (c.face === FACES.error) {
      expect(screen.getByRole('img', { name: '数据暂时无法更新' }).textContent).toBe('×_×');
      expect(screenEl.querySelector('.crt__number, .pixel-meter')).toBeNull();
    }
    if (c.face === FACES.unknown) {
      expect(screen.getByRole('img', { name: '无法识别使用模式' }).textContent).toBe('•_•');
    }
  });

  it('opens the ledger when clicked', () => {
    const props = widgetProps();
    render(<CompactWidget {...props} />);
    screen.getByRole('button', { name: '打开完整 Token 账本' }).click();
    expect(props.onLedger).toHaveBeenCalledTimes(1);
  });

  it('shows today and the newest turn in third-party mode', () => {
    const { screenEl } = renderCrt(
      dashboard({ usageMode: 'thirdParty', recentReceipts: [receipt('t1')] }),
    );
    const block = screenEl.querySelector('.crt__third-party')!;
    expect(block.querySelector('.crt__label')?.textContent).toBe('今日用量');
    expect(block.querySelector('strong')?.textContent).toBe('24.9 万 TOKEN');
    expect(block.querySelector('b')?.textContent).toBe('3.93 万');
  });
});

describe('big number and meter', () => {
  // remaining percent → big number text, lit cells, the meter's accessible name
  const cases: Array<[number | null, string, number, string]> = [
    [0, '0%', 0, '本周剩余额度 0%'],
    [0.1, '0%', 1, '本周剩余额度 0%'],
    [0.2, '0%', 1, '本周剩余额度 0%'],
    [10, '10%', 1, '本周剩余额度 10%'],
    [30, '30%', 3, '本周剩余额度 30%'],
    [30.01, '30%', 4, '本周剩余额度 30%'],
    [49.5, '50%', 5, '本周剩余额度 50%'],
    [90, '90%', 9, '本周剩余额度 90%'],
    [90.01, '90%', 10, '本周剩余额度 90%'],
    [90.4, '90%', 10, '本周剩余额度 90%'],
    [100, '100%', 10, '本周剩余额度 100%'],
    [null, '--', 0, '本周剩余额度 --%'],
  ];
  it.each(cases)('%s percent left', (remaining, number, lit, name) => {
    const week = remaining === null ? null : usageWindow(10080, remaining, NOW_S + 86_400);
    const { screenEl } = renderCrt(
      dashboard({ usage: { ...plus, primary: null, secondary: week } }),
    );
    const big = screenEl.querySelector('.crt__number')!;
    expect(big.textContent).toBe(number);
    expect(big.querySelector('span')?.textContent ?? null).toBe(remaining === null ? null : '%');
    const meter = screen.getByRole('img', { name });
    expect(meter.querySelectorAll('i')).toHaveLength(10);
    const cells = Array.from(meter.querySelectorAll('i'), (i) => i.classList.contains('is-filled'));
    expect(cells).toEqual(Array.from({ length: 10 }, (_, i) => i < lit));
  });
});

describe('quota display and reset line', () => {
  const H = 3600;
  interface ResetCase {
    name: string;
    style: string;
    fiveHour: [number, number] | null; // remaining percent, resetsAt
    week: [number, number] | null;
    label: string | null; // the caption above the big number (null: the two rows of "all")
    caption: string;
    time: string;
    countdown: string;
  }
  const cases: ResetCase[] = [
    {
      name: 'week: the week reset date',
      style: 'week',
      fiveHour: [72, NOW_S + 61 * 60],
      week: [66, NOW_S + 25 * H],
      label: '本周剩余额度',
      caption: '重置日期',
      time: '03/06',
      countdown: '1天 1小时',
    },
    {
      name: 'five hours: the reset time of day',
      style: 'fiveHour',
      fiveHour: [72, NOW_S + 61 * 60],
      week: [66, NOW_S + 25 * H],
      label: '5h剩余额度',
      caption: '重置日期',
      time: '01:08',
      countdown: '1小时 1分',
    },
    {
      name: 'an unknown style shows the week',
      style: 'month',
      fiveHour: [72, NOW_S + 61 * 60],
      week: [66, NOW_S + 25 * H],
      label: '本周剩余额度',
      caption: '重置日期',
      time: '03/06',
      countdown: '1天 1小时',
    },
    {
      name: 'all with week quota left: the five-hour countdown, the week days',
      style: 'all',
      fiveHour: [72, NOW_S + 30],
      week: [66, NOW_S + 24 * H + 1],
      label: null,
      caption: '周额度重置剩余',
      time: '2天',
      countdown: '1分钟',
    },
    {
      name: 'all with the week used up: both of the week',
      style: 'all',
      fiveHour: [72, NOW_S + 30],
      week: [0, NOW_S + 25 * H],
      label: null,
      caption: '周额度重置剩余',
      time: '2天',
      countdown: '1天 1小时',
    },
    {
      name: 'all without a five-hour window: the week',
      style: 'all',
      fiveHour: null,
      week: [66, NOW_S + 25 * H],
      label: null,
      caption: '周额度重置剩余',
      time: '2天',
      countdown: '1天 1小时',
    },
    {
      name: 'all without a week window',
      style: 'all',
      fiveHour: [72, NOW_S + 61 * 60],
      week: null,
      label: null,
      caption: '周额度重置剩余',
      time: '等待数据',
      countdown: '1小时 1分',
    },
    {
      name: 'an unknown reset time',
      style: 'week',
      fiveHour: null,
      week: [66, 0],
      label: '本周剩余额度',
      caption: '重置日期',
      time: '--',
      countdown: '等待数据',
    },
    {
      name: 'no window at all',
      style: 'fiveHour',
      fiveHour: null,
      week: null,
      label: '5h剩余额度',
      caption: '重置日期',
      time: '--',
      countdown: '等待数据',
    },
    {
      name: 'a reset already past',
      style: 'fiveHour',
      fiveHour: [72, NOW_S - 5],
      week: null,
      label: '5h剩余额度',
      caption: '重置日期',
      time: '00:07',
      countdown: '即将重置',
    },
  ];

  it.each(cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    // The week in primary and the five hours in secondary: the slots do not matter.
    const usage = {
      ...plus,
      primary: c.week && usageWindow(10080, c.week[0], c.week[1], 'primary'),
      secondary: c.fiveHour && usageWindow(300, c.fiveHour[0], c.fiveHour[1], 'secondary'),
    };
    const { screenEl } = renderCrt(dashboard({ usage }, { quotaDisplayStyle: c.style }));
    const reset = screenEl.querySelector('.crt__reset')!;
    expect(reset.classList.contains('is-compact')).toBe(c.style === 'all');
    expect([
      reset.querySelector('small')?.textContent,
      reset.querySelector('time')?.textContent,
      reset.querySelector('strong')?.textContent,
    ]).toEqual([c.caption, c.time, c.countdown]);
    expect(screenEl.querySelector('.crt__label')?.textContent ?? null).toBe(c.label);
    if (c.label === null) {
      const rows = Array.from(screenEl.querySelectorAll('.crt__quota-row strong'), (r) => r.textContent);
      expect(rows).toEqual([
        `5h ${c.fiveHour ? c.fiveHour[0] + '%' : '--'}`,
        `WEEK ${c.week ? c.week[0] + '%' : '--'}`,
      ]);
      expect(screenEl.querySelector('.crt__number')).toBeNull();
    } else {
      const meterLabel = c.style === 'fiveHour' ? '5小时' : '本周';
      const shown = c.style === 'fiveHour' ? c.fiveHour : c.week;
      expect(
        screen.getByRole('img', { name: `${meterLabel}剩余额度 ${shown ? shown[0] : '--'}%` }),
      ).toBeTruthy();
    }
  });
});
