// Runs one case of the format table and writes both sides as JSON texts, so a case compares the
// same way in every engine (NaN and undefined never appear in a result).

import * as format from '../../src/lib/format';
import * as quota from '../../src/lib/quotaWindows';
import { parseRfc3339 } from '../../src/lib/rfc3339';
import type { UsageWindow } from '../../src/lib/types';
import type { FormatCase, FormatName } from './cases';

const functions: Record<FormatName, (...args: never[]) => unknown> = {
  trimDecimals: format.trimDecimals,
  formatTokens: format.formatTokens,
  formatUsd: format.formatUsd,
  formatDateTime: format.formatDateTime,
  formatCountdown: format.formatCountdown,
  formatDaysLeft: format.formatDaysLeft,
  formatResetDate: format.formatResetDate,
  formatResetTime: format.formatResetTime,
  formatDayLabel: format.formatDayLabel,
  formatBytes: format.formatBytes,
  formatRate: format.formatRate,
  projectLabel: format.projectLabel,
  clipTitle: format.clipTitle,
  taskTitle: format.taskTitle,
  pickQuotaWindows: quota.pickQuotaWindows,
  resetWindowForAll: quota.resetWindowForAll,
  metricsOrDefault: format.metricsOrDefault,
  isSampleFresh: format.isSampleFresh,
  msUntilFreshnessChanges: format.msUntilFreshnessChanges,
  parseRfc3339,
};

const scopeOf = (w: UsageWindow | null) => (w ? w.scope : null);

function normalise(name: FormatName, value: unknown): unknown {
  if (name === 'pickQuotaWindows') {
    const picked = value as quota.QuotaWindows;
    return { fiveHour: scopeOf(picked.fiveHour), week: scopeOf(picked.week) };
  }
  if (name === 'resetWindowForAll') return scopeOf(value as UsageWindow | null);
  return value === undefined ? null : value;
}

export interface CaseOutcome {
  label: string;
  got: string;
  want: string;
}

function describeArgs(args: unknown[]): string {
  return args
    .map((a) => (typeof a === 'number' && !Number.isFinite(a) ? String(a) : JSON.stringify(a) ?? 'undefined'))
    .join(', ');
}

export function runCase([name, args, want]: FormatCase): CaseOutcome {
  let got: string;
  try {
    got = JSON.stringify(normalise(name, (functions[name] as (...a: unknown[]) => unknown)(...args)));
  } catch (e) {
    got = `threw ${String(e)}`;
  }
  return { label: `${name}(${describeArgs(args)})`, got, want: JSON.stringify(want) };
}
