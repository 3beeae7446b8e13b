// How the page writes numbers, times and titles, and reads performance samples. Pure functions of their
// arguments (the current time and the computer's time zone are the only outside inputs); none
// fails: an input that is missing or unusable gives a fixed placeholder text.

import { fixedExact, groupThousands, roundShortest } from './decimal';
import { parseRfc3339 } from './rfc3339';
import type { PerformanceMetrics, PerformanceSnapshot } from './types';

export const NO_TIME_TEXT = '--';
export const NO_AMOUNT_TEXT = '—';
export const NO_RESET_TEXT = '等待数据';
export const RESET_DUE_TEXT = '即将重置';
export const UNNAMED_PROJECT_TEXT = '未命名项目';

const MINUTE_MS = 60_000;
const DAY_MS = 86_400_000;
const FRESH_SAMPLE_MS = 3_000;

function isNumber(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

const pad2 = (n: number) => String(n).padStart(2, '0');

// 0 places from 100 on, 1 from 10 on, else 2; zeros after the point dropped (100 stays 100).
export function trimDecimals(v: number): string {
  const digits = v >= 100 ? 0 : v >= 10 ? 1 : 2;
  const text = fixedExact(v, digits);
  return text.includes('.') ? text.replace(/0+$/, '').replace(/\.$/, '') : text;
}

// Token counts with the units 万 and 亿; the unit is chosen on the count itself, so 99,999,999
// is "10000 万".
export function formatTokens(n: number): string {
  if (!isNumber(n)) return NO_AMOUNT_TEXT;
  if (n >= 100_000_000) return `${trimDecimals(n / 100_000_000)} 亿`;
  if (n >= 10_000) return `${trimDecimals(n / 10_000)} 万`;
  const r = roundShortest(n, 3);
  const fraction = r.fraction.replace(/0+$/, '');
  return `${r.negative ? '-' : ''}${groupThousands(r.integer)}${fraction ? '.' + fraction : ''}`;
}

export function formatUsd(v: number | null | undefined): string {
  if (!isNumber(v)) return NO_AMOUNT_TEXT;
  if (v > 0 && v < 0.01) return '< $0.01';
  const r = roundShortest(v, 2);
  return `${r.negative ? '-' : ''}$${groupThousands(r.integer)}.${r.fraction}`;
}

// Month/day hour:minute:second in local time, 24-hour clock.
export function formatDateTime(t: string | null | undefined): string {
  const instant = parseRfc3339(t);
  if (!instant) return NO_TIME_TEXT;
  const d = new Date(instant.epochMs);
  if (Number.isNaN(d.getTime())) return NO_TIME_TEXT;
  return (
    `${pad2(d.getMonth() + 1)}/${pad2(d.getDate())} ` +
    `${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`
  );
}

// Milliseconds until `resetsAt` (Unix seconds), or the placeholder when there is none to count.
function timeLeft(resetsAt: number | null | undefined, now: number): number | string {
  if (!isNumber(resetsAt) || resetsAt === 0) return NO_RESET_TEXT;
  const left = resetsAt * 1000 - now;
  return left > 0 ? left : RESET_DUE_TEXT;
}

export function formatCountdown(resetsAt: number | null | undefined, now: number = Date.now()): string {
  const left = timeLeft(resetsAt, now);
  if (typeof left === 'string') return left;
  const minutes = Math.ceil(left / MINUTE_MS);
  const days = Math.floor(minutes / 1440);
  const hours = Math.floor((minutes % 1440) / 60);
  if (days > 0) return `${days}天 ${hours}小时`;
  if (hours > 0) return `${hours}小时 ${minutes % 60}分`;
  return `${minutes % 60}分钟`;
}

export function formatDaysLeft(resetsAt: number | null | undefined, now: number = Date.now()): string {
  const left = timeLeft(resetsAt, now);
  if (typeof left === 'string') return left;
  return `${Math.ceil(left / DAY_MS)}天`;
}

function resetDate(resetsAt: number | null | undefined): Date | null {
  if (!isNumber(resetsAt) || resetsAt === 0) return null;
  const d = new Date(resetsAt * 1000);
  return Number.isNaN(d.getTime()) ? null : d;
}

export function formatResetDate(resetsAt: number | null | undefined): string {
  const d = resetDate(resetsAt);
  return d ? `${pad2(d.getMonth() + 1)}/${pad2(d.getDate())}` : NO_TIME_TEXT;
}

export function formatResetTime(resetsAt: number | null | undefined): string {
  const d = resetDate(resetsAt);
  return d ? `${pad2(d.getHours())}:${pad2(d.getMinutes())}` : NO_TIME_TEXT;
}

// A day text "YYYY-MM-DD" as month/day, taken from the text itself (no calendar check).
export function formatDayLabel(day: string | null | undefined): string {
  const m = typeof day === 'string' ? /^\d{4}-(\d{2})-(\d{2})$/.exec(day) : null;
  return m ? `${m[1]}/${m[2]}` : NO_TIME_TEXT;
}

export function formatBytes(b: number): string {
  if (!isNumber(b)) return NO_AMOUNT_TEXT;
  if (b < 1_048_576) return `${Math.round(b / 1024)} KB`;
  return `${fixedExact(b / 1_048_576, 1)} MB`;
}

const RATE_UNITS = ['B/s', 'KB/s', 'MB/s', 'GB/s'];

// Bytes a second, in steps of 1,000.
export function formatRate(v: number | null | undefined): string {
  if (!isNumber(v) || v < 0) return NO_AMOUNT_TEXT;
  let unit = 0;
  while (v >= 1000 && unit < RATE_UNITS.length - 1) {
    v /= 1000;
    unit += 1;
  }
  return `${fixedExact(v, v < 100 && unit > 0 ? 1 : 0)} ${RATE_UNITS[unit]}`;
}

export function projectLabel(projectPath: string | null | undefined, projectName: string | null | undefined): string {
  if (projectName) return projectName;
  const segments = (projectPath ?? '').split(/[/\\]/).filter((s) => s !== '');
  return segments.length > 0 ? segments[segments.length - 1] : UNNAMED_PROJECT_TEXT;
}

// The ECMAScript white space and line terminators, spelled out so that no engine's Unicode
// tables change the set.
const WHITE_SPACE = '\\t\\n\\v\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff';
const WHITE_RUNS = new RegExp(`[${WHITE_SPACE}]+`);
const LEADING_WHITE = new RegExp(`^[${WHITE_SPACE}]+`);
const TRAILING_WHITE = new RegExp(`[${WHITE_SPACE}]+$`);
const COLON_BEFORE_WHITE = new RegExp(`:[${WHITE_SPACE}]`);

const TITLE_CODE_POINTS = 60;

// White space collapsed to single blanks, then the first 60 code points; null when nothing is left.
export function clipTitle(text: string | null | undefined): string | null {
  if (typeof text !== 'string') return null;
  const collapsed = text
    .split(WHITE_RUNS)
    .filter((piece) => piece !== '')
    .join(' ');
  if (collapsed === '') return null;
  return Array.from(collapsed).slice(0, TITLE_CODE_POINTS).join('');
}

const FILES_MARKER = '# Files mentioned by the user:';
const REQUEST_MARKER = '## My request for Codex:';
const FILE_HEADING = '## ';

const trimWhite = (s: string) => s.replace(LEADING_WHITE, '').replace(TRAILING_WHITE, '');

// The files a Codex message lists under its file marker: "## name: path" headings.
function mentionedFiles(listing: string): string[] {
  return listing
    .split('\n')
    .map(trimWhite)
    .filter((line) => line.startsWith(FILE_HEADING))
    .map((line) => {
      const heading = line.slice(FILE_HEADING.length);
      const colon = heading.search(COLON_BEFORE_WHITE);
      return trimWhite(colon >= 0 ? heading.slice(0, colon) : heading);
    })
    .filter((name) => name !== '');
}

// The display title of a turn from its first user message, or null.
export function taskTitle(title: string | null | undefined): string | null {
  if (!title) return null;
  const text = title.replace(/\r\n?/g, '\n').replace(LEADING_WHITE, '');
  if (text.startsWith(FILES_MARKER)) {
    const rest = text.slice(FILES_MARKER.length);
    const p = rest.indexOf(REQUEST_MARKER);
    if (p >= 0) {
      const request = clipTitle(rest.slice(p + REQUEST_MARKER.length));
      if (request !== null) return request;
    }
    const names = mentionedFiles(p >= 0 ? rest.slice(0, p) : rest);
    if (names.length > 0) return clipTitle(`附件：${names.join('、')}`);
  }
  return clipTitle(text);
}

export function metricsOrDefault(metrics: Partial<PerformanceMetrics> | null | undefined): PerformanceMetrics {
  const pick = (v: unknown) => (typeof v === 'boolean' ? v : true);
  return {
    cpu: pick(metrics?.cpu),
    memory: pick(metrics?.memory),
    disk: pick(metrics?.disk),
    network: pick(metrics?.network),
  };
}

// A sample is fresh from 0 up to (not including) 3 seconds of age.
export function isSampleFresh(
  sample: Pick<PerformanceSnapshot, 'sampledAt'> | null | undefined,
  now: number = Date.now(),
): boolean {
  const instant = parseRfc3339(sample?.sampledAt);
  if (!instant) return false;
  const age = now - instant.epochMs;
  return Number.isFinite(age) && age >= 0 && age < FRESH_SAMPLE_MS;
}

// Milliseconds from `now` until `isSampleFresh` of the sample next changes: a fresh sample turns
// stale once it is FRESH_SAMPLE_MS old, one stamped in the future turns fresh when its time
// comes. Null when it never changes (no readable time, or too old already).
export function msUntilFreshnessChanges(
  sample: Pick<PerformanceSnapshot, 'sampledAt'> | null | undefined,
  now: number = Date.now(),
): number | null {
  const instant = parseRfc3339(sample?.sampledAt);
  if (!instant) return null;
  const age = now - instant.epochMs;
  if (!Number.isFinite(age)) return null;
  if (age < 0) return -age;
  return age < FRESH_SAMPLE_MS ? FRESH_SAMPLE_MS - age : null;
}
