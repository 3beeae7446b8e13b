// The ledger page's derived values: page arithmetic, the cost texts and tooltips, the chart's
// bar heights and the token mix. Pure functions of their arguments.

import { formatUsd } from '../../lib/format';
import type { DailyUsage, PeriodCost, Receipt } from '../../lib/types';

export const ledgerPageSize = 8;

// The larger of 1 and total / pageSize rounded up (a page size of 0 counts as one page).
export function lastPageOf(total: number, pageSize: number): number {
  if (!(pageSize > 0)) return 1;
  return Math.max(1, Math.ceil(total / pageSize));
}

export type PageButton = number | 'gap';

// 1, p − 1, p, p + 1 and last, without repeats and outside 1 … last, ascending, with a gap
// before every number more than 1 above the one before it.
export function pageButtons(page: number, last: number): PageButton[] {
  const numbers = [...new Set([1, page - 1, page, page + 1, last])]
    .filter((n) => n >= 1 && n <= last)
    .sort((a, b) => a - b);
  const out: PageButton[] = [];
  numbers.forEach((n, i) => {
    if (i > 0 && n - numbers[i - 1] > 1) out.push('gap');
    out.push(n);
  });
  return out;
}

export function receiptCostText(receipt: Receipt): string {
  const amount = receipt.equivalentCostUsd;
  return amount === undefined || amount === null ? '—' : formatUsd(amount);
}

const PRICED_TITLE = '按多供应商官方 API Standard 普通上下文价格折算；缓存与峰谷规则按模型和记录时间应用';

const UNPRICED_TITLES: Record<string, string> = {
  unknownModel: '该模型暂无匹配的官方定价',
  invalidUsage: 'Token 明细无法用于金额折算',
  unsupportedCachePricing: '该模型的缓存写入价格未配置',
};

export function receiptCostTitle(receipt: Receipt): string {
  const amount = receipt.equivalentCostUsd;
  if (amount !== undefined && amount !== null) return PRICED_TITLE;
  return UNPRICED_TITLES[receipt.costStatus ?? ''] ?? '暂无可用定价';
}

export function periodCostTitle(period: PeriodCost | undefined): string {
  if (!period) return '等效金额将在账本完成定价后显示';
  if (period.status === 'unavailable') return '暂无记录匹配当前官方定价';
  return `${PRICED_TITLE}，金额单位为美元`;
}

export function periodCostText(period: PeriodCost | undefined): string {
  return formatUsd(period?.amountUsd ?? null);
}

export function chartMaximum(days: readonly DailyUsage[]): number {
  return Math.max(1, ...days.map((d) => d.totalTokens));
}

// "0%" for a day without tokens, else at least 8 per cent of the chart, unrounded.
export function barHeight(totalTokens: number, maximum: number): string {
  if (!(totalTokens > 0)) return '0%';
  return `${Math.max(8, (totalTokens / maximum) * 100)}%`;
}

export function emptyDay(date: string): DailyUsage {
  return {
    date,
    inputTokens: 0,
    cachedInputTokens: 0,
    outputTokens: 0,
    reasoningOutputTokens: 0,
    totalTokens: 0,
  };
}

export function sumDailyUsage(days: readonly DailyUsage[]): DailyUsage {
  const sum = emptyDay('');
  for (const d of days) {
    sum.inputTokens += d.inputTokens;
    sum.cachedInputTokens += d.cachedInputTokens;
    sum.outputTokens += d.outputTokens;
    sum.reasoningOutputTokens += d.reasoningOutputTokens;
    sum.totalTokens += d.totalTokens;
  }
  return sum;
}

// The mix shows the selected day (zeros once it has left the seven days), else the week's sum.
export function mixSource(days: readonly DailyUsage[], selectedDay: string | null): DailyUsage {
  if (selectedDay === null) return sumDailyUsage(days);
  return days.find((d) => d.date === selectedDay) ?? emptyDay(selectedDay);
}

// Width of a mix bar in per cent: the share of the total, at most 100, 0 without a total.
export function mixShare(value: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, (value / total) * 100);
}

// The receipt number of the detail receipt: the last eight characters, upper case.
export function receiptNumber(turnId: string): string {
  return turnId.slice(-8).toUpperCase();
}
