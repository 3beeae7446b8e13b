// The table of the display formats: one list of cases that runs in Vitest (V8) and, bundled,
// inside the real WebKitGTK window (JavaScriptCore), so that the two engines must agree.
// Cases under a zone depend on the local time zone; the others hold in every zone.

import type { UsageSnapshot, UsageWindow } from '../../src/lib/types';

export type FormatName =
  | 'trimDecimals'
  | 'formatTokens'
  | 'formatUsd'
  | 'formatDateTime'
  | 'formatCountdown'
  | 'formatDaysLeft'
  | 'formatResetDate'
  | 'formatResetTime'
  | 'formatDayLabel'
  | 'formatBytes'
  | 'formatRate'
  | 'projectLabel'
  | 'clipTitle'
  | 'taskTitle'
  | 'pickQuotaWindows'
  | 'resetWindowForAll'
  | 'metricsOrDefault'
  | 'isSampleFresh'
  | 'msUntilFreshnessChanges'
  | 'parseRfc3339';

// [function, arguments, expected]: quota windows are expected as the scopes of the picked
// windows, RFC 3339 instants as {epochMs, offsetMinutes} or null.
export type FormatCase = [FormatName, unknown[], unknown];

export const NOW = Date.UTC(2026, 5, 15, 4, 0, 0);
const NOW_S = NOW / 1000;
const MIN = 60;
const HOUR = 3600;

const win = (scope: string, windowMinutes: number, remainingPercent = 50): UsageWindow => ({
  scope,
  usedPercent: 100 - remainingPercent,
  remainingPercent,
  windowMinutes,
  resetsAt: NOW_S + HOUR,
});
const usage = (primary: UsageWindow | null, secondary: UsageWindow | null): UsageSnapshot => ({
  observedAt: '2026-06-15T04:00:00Z',
  source: 'app-server',
  limitId: null,
  limitName: null,
  planType: 'plus',
  primary,
  secondary,
});
const sampleAt = (ms: number) => ({ sampledAt: new Date(ms).toISOString().replace('Z', '+00:00') });

const FILES = '# Files mentioned by the user:';
const REQUEST = '## My request for Codex:';
const HAN_61 = '账'.repeat(61);
const EMOJI_61 = '🧾'.repeat(61);

export const ZONE_FREE_CASES: FormatCase[] = [
  ['trimDecimals', [1.0], '1'],
  ['trimDecimals', [1.5], '1.5'],
  ['trimDecimals', [12.34], '12.3'],
  ['trimDecimals', [99.96], '100'],
  ['trimDecimals', [1234.5], '1235'],
  ['trimDecimals', [100], '100'],
  ['trimDecimals', [9.995], '9.99'], // the float lies below the half
  ['trimDecimals', [102.5], '103'], // an exact half with no digits goes up
  ['trimDecimals', [2.5], '2.5'],
  ['trimDecimals', [0.125], '0.13'], // exactly a half in binary: up
  ['trimDecimals', [1.005], '1'],
  ['trimDecimals', [9.9995], '10'],
  ['trimDecimals', [0.004], '0'],
  ['trimDecimals', [1e21], '1000000000000000000000'],

  ['formatTokens', [0], '0'],
  ['formatTokens', [9_999], '9,999'],
  ['formatTokens', [10_000], '1 万'],
  ['formatTokens', [15_000], '1.5 万'],
  ['formatTokens', [248_620], '24.9 万'],
  ['formatTokens', [99_995], '10 万'],
  ['formatTokens', [99_999_999], '10000 万'],
  ['formatTokens', [100_000_000], '1 亿'],
  ['formatTokens', [123_456_789], '1.23 亿'],
  ['formatTokens', [2 ** 63], '92233720369 亿'], // the largest 64-bit count, as a float
  ['formatTokens', [-5], '-5'],
  ['formatTokens', [-12_345], '-12,345'],
  ['formatTokens', [1234.5678], '1,234.568'],
  ['formatTokens', [1.0005], '1.001'], // the shortest form's half goes up
  ['formatTokens', [0.5], '0.5'],
  ['formatTokens', [-0.0001], '0'],
  ['formatTokens', [Number.NaN], '—'],
  ['formatTokens', [undefined], '—'],

  ['formatUsd', [0.009], '< $0.01'],
  ['formatUsd', [1e-7], '< $0.01'],
  ['formatUsd', [0.01], '$0.01'],
  ['formatUsd', [0], '$0.00'],
  ['formatUsd', [-0], '$0.00'],
  ['formatUsd', [null], '—'],
  ['formatUsd', [undefined], '—'],
  ['formatUsd', [Number.POSITIVE_INFINITY], '—'],
  ['formatUsd', [Number.NaN], '—'],
  ['formatUsd', ['1.5'], '—'],
  ['formatUsd', [1.005], '$1.01'],
  ['formatUsd', [0.125], '$0.13'],
  ['formatUsd', [0.115664], '$0.12'],
  ['formatUsd', [1234.567], '$1,234.57'],
  ['formatUsd', [999.995], '$1,000.00'],
  ['formatUsd', [1_234_567.8], '$1,234,567.80'],
  ['formatUsd', [-1.005], '-$1.01'],
  ['formatUsd', [-0.5], '-$0.50'],
  ['formatUsd', [-0.004], '$0.00'],
  ['formatUsd', [1e21], '$1,000,000,000,000,000,000,000.00'],

  ['formatDateTime', [''], '--'],
  ['formatDateTime', [null], '--'],
  ['formatDateTime', [undefined], '--'],
  ['formatDateTime', ['2026-03-04T16:07:09'], '--'], // no offset
  ['formatDateTime', ['2026-03-04'], '--'],
  ['formatDateTime', ['2026-02-29T00:00:00Z'], '--'],
  ['formatDateTime', ['Thu, 05 Mar 2026 00:07:09 GMT'], '--'],
  ['formatDateTime', ['2026-03-04T16:07:09+08'], '--'],
  ['formatDateTime', [' 2026-03-04T16:07:09Z'], '--'],
  ['formatDateTime', ['2026-03-04T16:07:09.Z'], '--'],
  ['formatDateTime', ['not a time'], '--'],

  ['parseRfc3339', ['2026-12-16T07:56:15Z'], { epochMs: 1797407775000, offsetMinutes: 0 }],
  ['parseRfc3339', ['2026-12-16t07:56:15z'], { epochMs: 1797407775000, offsetMinutes: 0 }],
  ['parseRfc3339', ['2026-12-16 07:56:15Z'], { epochMs: 1797407775000, offsetMinutes: 0 }],
  ['parseRfc3339', ['2026-12-16T07:56:15.5Z'], { epochMs: 1797407775500, offsetMinutes: 0 }],
  ['parseRfc3339', ['2026-12-16T07:56:15.123999999Z'], { epochMs: 1797407775123, offsetMinutes: 0 }],
  ['parseRfc3339', ['2026-12-16T15:56:15+08:00'], { epochMs: 1797407775000, offsetMinutes: 480 }],
  ['parseRfc3339', ['2026-12-16T02:26:15-05:30'], { epochMs: 1797407775000, offsetMinutes: -330 }],
  ['parseRfc3339', ['2024-02-29T00:00:00Z'], { epochMs: 1709164800000, offsetMinutes: 0 }],
  ['parseRfc3339', ['2016-12-31T23:59:60Z'], { epochMs: 1483228800000, offsetMinutes: 0 }],
  ['parseRfc3339', ['0001-01-01T00:00:00Z'], { epochMs: -62135596800000, offsetMinutes: 0 }],
  ['parseRfc3339', ['0050-03-01T00:00:00Z'], { epochMs: -60584198400000, offsetMinutes: 0 }],
  ['parseRfc3339', ['2000-02-29T00:00:00Z'], { epochMs: 951782400000, offsetMinutes: 0 }],
  ['parseRfc3339', ['1900-02-29T00:00:00Z'], null],
  ['parseRfc3339', ['2026-13-01T00:00:00Z'], null],
  ['parseRfc3339', ['2026-04-31T00:00:00Z'], null],
  ['parseRfc3339', ['2026-12-16T24:00:00Z'], null],
  ['parseRfc3339', ['2026-12-16T23:60:00Z'], null],
  ['parseRfc3339', ['2026-12-16T23:59:61Z'], null],
  ['parseRfc3339', ['2026-12-16T07:56:15+24:00'], null],
  ['parseRfc3339', ['2026-12-16T07:56:15+08:60'], null],
  ['parseRfc3339', ['2026-12-16T07:56:15+0800'], null],
  ['parseRfc3339', ['2026-12-16T07:56:15Z '], null],
  ['parseRfc3339', ['2026-12-16T07:56:15Z\n'], null],
  ['parseRfc3339', ['26-12-16T07:56:15Z'], null],
  ['parseRfc3339', ['2026-12-16T07:56Z'], null],
  ['parseRfc3339', ['２０２６-12-16T07:56:15Z'], null],
  ['parseRfc3339', [1797407775000], null],

  ['formatCountdown', [0, NOW], '等待数据'],
  ['formatCountdown', [null, NOW], '等待数据'],
  ['formatCountdown', [undefined, NOW], '等待数据'],
  ['formatCountdown', [Number.NaN, NOW], '等待数据'],
  ['formatCountdown', [NOW_S, NOW], '即将重置'],
  ['formatCountdown', [NOW_S - 60, NOW], '即将重置'],
  ['formatCountdown', [NOW_S + 2 * 86400 + 5 * HOUR + 30 * MIN, NOW], '2天 5小时'],
  ['formatCountdown', [NOW_S + 59 * MIN + 1, NOW], '1小时 0分'],
  ['formatCountdown', [NOW_S + 1440 * MIN, NOW], '1天 0小时'],
  ['formatCountdown', [NOW_S + 1439 * MIN + 1, NOW + 999], '1天 0小时'], // 1,439 minutes and a millisecond
  ['formatCountdown', [NOW_S + 1439 * MIN, NOW], '23小时 59分'],
  ['formatCountdown', [NOW_S + 1, NOW + 999], '1分钟'], // one millisecond left
  ['formatCountdown', [NOW_S + 59 * MIN, NOW], '59分钟'],
  ['formatCountdown', [NOW_S + 61 * MIN, NOW], '1小时 1分'],
  ['formatCountdown', [NOW_S + 30, NOW], '1分钟'],

  ['formatDaysLeft', [0, NOW], '等待数据'],
  ['formatDaysLeft', [NOW_S, NOW], '即将重置'],
  ['formatDaysLeft', [NOW_S + 1, NOW + 999], '1天'],
  ['formatDaysLeft', [NOW_S + 86400, NOW], '1天'],
  ['formatDaysLeft', [NOW_S + 86401, NOW + 999], '2天'], // 24 hours and a millisecond
  ['formatDaysLeft', [NOW_S + 6 * 86400 + HOUR, NOW], '7天'],

  ['formatResetDate', [0], '--'],
  ['formatResetDate', [null], '--'],
  ['formatResetDate', [1e20], '--'],
  ['formatResetDate', [Number.NaN], '--'],
  ['formatResetTime', [0], '--'],
  ['formatResetTime', [undefined], '--'],
  ['formatResetTime', [-1e20], '--'],

  ['formatDayLabel', ['2026-06-05'], '06/05'],
  ['formatDayLabel', ['2026-13-40'], '13/40'],
  ['formatDayLabel', ['2026-6-5'], '--'],
  ['formatDayLabel', ['2026-06-05T00:00:00Z'], '--'],
  ['formatDayLabel', ['2026-06-05\n'], '--'],
  ['formatDayLabel', ['２０２６-06-05'], '--'],
  ['formatDayLabel', [''], '--'],
  ['formatDayLabel', [null], '--'],

  ['formatBytes', [0], '0 KB'],
  ['formatBytes', [511], '0 KB'],
  ['formatBytes', [512], '1 KB'],
  ['formatBytes', [524_288], '512 KB'],
  ['formatBytes', [1_048_575], '1024 KB'],
  ['formatBytes', [1_048_576], '1.0 MB'],
  ['formatBytes', [1_572_864], '1.5 MB'],
  ['formatBytes', [3_145_728], '3.0 MB'],
  ['formatBytes', [96_000_000], '91.6 MB'],
  ['formatBytes', [Number.NaN], '—'],

  ['formatRate', [0], '0 B/s'],
  ['formatRate', [12.34], '12 B/s'],
  ['formatRate', [999], '999 B/s'],
  ['formatRate', [999.9], '1000 B/s'],
  ['formatRate', [1_000], '1.0 KB/s'],
  ['formatRate', [99_999], '100.0 KB/s'],
  ['formatRate', [128_000], '128 KB/s'],
  ['formatRate', [2_400_000], '2.4 MB/s'],
  ['formatRate', [1e12], '1000 GB/s'],
  ['formatRate', [1e15], '1000000 GB/s'],
  ['formatRate', [null], '—'],
  ['formatRate', [undefined], '—'],
  ['formatRate', [-1], '—'],
  ['formatRate', [Number.NaN], '—'],
  ['formatRate', [Number.POSITIVE_INFINITY], '—'],

  ['projectLabel', ['/home/me/zorvane', 'zorvane'], 'zorvane'],
  ['projectLabel', ['/home/me/zorvane', 'named'], 'named'],
  ['projectLabel', ['C:\\work\\ledger\\', ''], 'ledger'],
  ['projectLabel', ['/home/me/app/', ''], 'app'],
  ['projectLabel', ['C:/mixed\\parts', ''], 'parts'],
  ['projectLabel', ['///', ''], '未命名项目'],
  ['projectLabel', ['', ''], '未命名项目'],
  ['projectLabel', [null, null], '未命名项目'],

  ['clipTitle', [' \n\t \r\n '], null],
  ['clipTitle', [null], null],
  ['clipTitle', ['a  b\n\nc'], 'a b c'],
  ['clipTitle', ['\u3000前\u00a0后\ufeff\u2028'], '前 后'],
  ['clipTitle', ['a\u180eb'], 'a\u180eb'], // no longer white space in Unicode
  ['clipTitle', [HAN_61], '账'.repeat(60)],
  ['clipTitle', [EMOJI_61], '🧾'.repeat(60)],
  ['clipTitle', ['x'.repeat(59) + '🧾🧾'], 'x'.repeat(59) + '🧾'],

  ['taskTitle', [null], null],
  ['taskTitle', [''], null],
  ['taskTitle', ['  Refactor the\tparser  '], 'Refactor the parser'],
  ['taskTitle', ['\r\n  hello\r\nworld\rnow'], 'hello world now'],
  ['taskTitle', [`${FILES}\n\n## main.ts: /src/main.ts\n\n${REQUEST}\n  fix   the\n bug  \n`], 'fix the bug'],
  ['taskTitle', [`${FILES}\n\n## main.ts: /src/main.ts\n\n${REQUEST}\n   \n`], '附件：main.ts'],
  ['taskTitle', [`  \r\n${FILES}\r\n## a.ts: x\r\n  ## util.ts:\tsrc/util.ts  \r\n${REQUEST}\r\n`], '附件：a.ts、util.ts'],
  ['taskTitle', [`${FILES}\n## C:\\x\\a.ts: C:\\x\\a.ts\n## notes\n`], '附件：C:\\x\\a.ts、notes'],
  ['taskTitle', [FILES], FILES],
  ['taskTitle', [`${FILES}\n## : nothing\n`], `${FILES} ## : nothing`],
  ['taskTitle', [`${FILES}\n## a.ts: x\n${REQUEST} ${HAN_61}`], '账'.repeat(60)],

  ['pickQuotaWindows', [null], { fiveHour: null, week: null }],
  ['pickQuotaWindows', [usage(win('primary', 300), win('secondary', 10080))], { fiveHour: 'primary', week: 'secondary' }],
  ['pickQuotaWindows', [usage(win('primary', 10080), win('secondary', 300))], { fiveHour: 'secondary', week: 'primary' }],
  ['pickQuotaWindows', [usage(win('primary', 300), win('secondary', 300))], { fiveHour: 'primary', week: null }],
  ['pickQuotaWindows', [usage(win('primary', 360), win('secondary', 300))], { fiveHour: 'secondary', week: null }],
  ['pickQuotaWindows', [usage(win('primary', 240), win('secondary', 2880))], { fiveHour: 'primary', week: 'secondary' }],
  ['pickQuotaWindows', [usage(win('primary', 1440), win('secondary', 2880))], { fiveHour: null, week: 'primary' }],
  ['pickQuotaWindows', [usage(win('primary', 2880), win('secondary', 10080))], { fiveHour: null, week: 'secondary' }],
  ['pickQuotaWindows', [usage(win('primary', 0), win('secondary', 0))], { fiveHour: null, week: null }],
  ['pickQuotaWindows', [usage(win('primary', 600), null)], { fiveHour: null, week: null }],
  ['pickQuotaWindows', [usage(null, win('secondary', 10080))], { fiveHour: null, week: 'secondary' }],

  ['resetWindowForAll', [{ fiveHour: win('five', 300), week: win('week', 10080, 66) }], 'five'],
  ['resetWindowForAll', [{ fiveHour: win('five', 300), week: win('week', 10080, 0) }], 'week'],
  ['resetWindowForAll', [{ fiveHour: null, week: win('week', 10080, 66) }], 'week'],
  ['resetWindowForAll', [{ fiveHour: win('five', 300), week: null }], 'five'],
  ['resetWindowForAll', [{ fiveHour: null, week: null }], null],

  ['metricsOrDefault', [null], { cpu: true, memory: true, disk: true, network: true }],
  ['metricsOrDefault', [{ cpu: false }], { cpu: false, memory: true, disk: true, network: true }],
  ['metricsOrDefault', [{ cpu: null, memory: false, disk: true, network: false }], { cpu: true, memory: false, disk: true, network: false }],

  ['isSampleFresh', [sampleAt(NOW - 2_999), NOW], true],
  ['isSampleFresh', [sampleAt(NOW - 3_000), NOW], false],
  ['isSampleFresh', [sampleAt(NOW), NOW], true],
  ['isSampleFresh', [sampleAt(NOW + 1), NOW], false],
  ['isSampleFresh', [{ sampledAt: '2026-06-15T12:00:00+08:00' }, NOW + 1_000], true],
  ['isSampleFresh', [{ sampledAt: null }, NOW], false],
  ['isSampleFresh', [{ sampledAt: 'soon' }, NOW], false],
  ['isSampleFresh', [null, NOW], false],

  // When isSampleFresh next changes: stale at 3,000 ms of age, fresh when a future stamp comes.
  ['msUntilFreshnessChanges', [sampleAt(NOW), NOW], 3_000],
  ['msUntilFreshnessChanges', [sampleAt(NOW - 2_999), NOW], 1],
  ['msUntilFreshnessChanges', [sampleAt(NOW - 3_000), NOW], null],
  ['msUntilFreshnessChanges', [sampleAt(NOW + 250), NOW], 250],
  ['msUntilFreshnessChanges', [{ sampledAt: 'soon' }, NOW], null],
  ['msUntilFreshnessChanges', [null, NOW], null],
];

const at = (y: number, mo: number, d: number, h: number, mi: number, s: number) =>
  Date.UTC(y, mo - 1, d, h, mi, s) / 1000;

// Local times: the example of 5 March 00:07:09, and the days on which clocks change.
export const ZONED_CASES: Record<string, FormatCase[]> = {
  'Asia/Shanghai': [
    ['formatDateTime', ['2026-03-04T16:07:09Z'], '03/05 00:07:09'],
    ['formatDateTime', ['2026-03-04t16:07:09z'], '03/05 00:07:09'],
    ['formatDateTime', ['2026-03-04 16:07:09.999Z'], '03/05 00:07:09'],
    ['formatDateTime', ['2026-03-05T00:07:09+08:00'], '03/05 00:07:09'],
    ['formatDateTime', ['2026-03-04T11:07:09-05:00'], '03/05 00:07:09'],
    ['formatDateTime', ['2026-12-31T23:59:60Z'], '01/01 08:00:00'],
    ['formatDateTime', ['2026-06-15T15:59:59Z'], '06/15 23:59:59'],
    ['formatResetDate', [at(2026, 3, 4, 16, 7, 9)], '03/05'],
    ['formatResetTime', [at(2026, 3, 4, 16, 7, 9)], '00:07'],
    ['formatResetTime', [at(2026, 6, 15, 15, 59, 59)], '23:59'],
  ],
  'America/New_York': [
    ['formatDateTime', ['2026-03-05T05:07:09Z'], '03/05 00:07:09'],
    ['formatDateTime', ['2026-03-08T06:59:59Z'], '03/08 01:59:59'],
    ['formatDateTime', ['2026-03-08T07:00:00Z'], '03/08 03:00:00'],
    ['formatDateTime', ['2026-11-01T05:30:00Z'], '11/01 01:30:00'],
    ['formatDateTime', ['2026-11-01T06:30:00Z'], '11/01 01:30:00'],
    ['formatDateTime', ['2026-11-01T07:30:00+01:00'], '11/01 01:30:00'],
    ['formatResetDate', [at(2026, 3, 5, 4, 59, 0)], '03/04'],
    ['formatResetTime', [at(2026, 3, 8, 7, 0, 0)], '03:00'],
    ['formatResetTime', [at(2026, 11, 1, 6, 30, 0)], '01:30'],
  ],
  'Asia/Kolkata': [
    ['formatDateTime', ['2026-03-04T18:37:09Z'], '03/05 00:07:09'],
    ['formatResetDate', [at(2026, 3, 4, 18, 29, 59)], '03/04'],
    ['formatResetTime', [at(2026, 3, 4, 18, 37, 9)], '00:07'],
  ],
  UTC: [
    ['formatDateTime', ['2026-03-05T00:07:09Z'], '03/05 00:07:09'],
    ['formatDateTime', ['0050-03-01T00:00:00Z'], '03/01 00:00:00'],
    ['formatResetDate', [at(2026, 3, 5, 0, 7, 9)], '03/05'],
    ['formatResetTime', [at(2026, 3, 5, 23, 59, 0)], '23:59'],
  ],
};
