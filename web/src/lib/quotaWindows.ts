// Which windows of a quota snapshot the page shows: the five-hour one and the week, whatever
// slots the app server put them in, and the one whose reset the "all" quota style names.

import type { UsageSnapshot, UsageWindow } from './types';

export interface QuotaWindows {
  fiveHour: UsageWindow | null;
  week: UsageWindow | null;
}

// Which window of a snapshot is the five-hour one and which the week, whatever their slots.
export function pickQuotaWindows(usage: UsageSnapshot | null | undefined): QuotaWindows {
  const candidates = [usage?.primary, usage?.secondary].filter((w): w is UsageWindow => !!w);
  const fiveHour =
    candidates.find((w) => w.windowMinutes === 300) ??
    candidates.find((w) => w.windowMinutes > 0 && w.windowMinutes <= 360) ??
    null;
  const week =
    candidates.find((w) => w.windowMinutes === 10080) ??
    candidates.find((w) => w !== fiveHour && w.windowMinutes >= 1440) ??
    null;
  return { fiveHour, week };
}

// The window whose reset the "all" quota style shows: the week's while the week is used up.
export function resetWindowForAll(windows: QuotaWindows): UsageWindow | null {
  const weekLeft = windows.week?.remainingPercent ?? 0;
  if (weekLeft > 0) return windows.fiveHour ?? windows.week;
  return windows.week ?? windows.fiveHour;
}
