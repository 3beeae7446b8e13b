import { describe, expect, it } from 'vitest';
import {
  barHeight,
  chartMaximum,
  lastPageOf,
  mixShare,
  mixSource,
  pageButtons,
  periodCostTitle,
  periodCostText,
  receiptCostText,
  receiptCostTitle,
  receiptNumber,
} from '../../src/features/ledger/ledgerModel';
import type { CostStatus, DailyUsage, PeriodCost } from '../../src/lib/types';
import { receipt } from '../testing/records';

describe('pageButtons', () => {
  it.each([
    [1, 1, [1]],
    [1, 2, [1, 2]],
    [1, 10, [1, 2, 'gap', 10]],
    [2, 10, [1, 2, 3, 'gap', 10]],
    [3, 10, [1, 2, 3, 4, 'gap', 10]],
    [5, 10, [1, 'gap', 4, 5, 6, 'gap', 10]],
    [9, 10, [1, 'gap', 8, 9, 10]],
    [10, 10, [1, 'gap', 9, 10]],
    [2, 3, [1, 2, 3]],
    // A page beyond the last (before the reload) shows only the pages that exist.
    [7, 3, [1, 'gap', 3]],
  ])('(%i, %i)', (page, last, expected) => {
    expect(pageButtons(page, last)).toEqual(expected);
  });
});

describe('lastPageOf', () => {
  it.each([
    [0, 8, 1],
    [8, 8, 1],
    [9, 8, 2],
    [80, 8, 10],
    [5, 0, 1],
  ])('%i receipts of %i a page → %i pages', (total, size, last) => {
    expect(lastPageOf(total, size)).toBe(last);
  });
});

describe('cost texts and tooltips of a record', () => {
  const priced = '按多供应商官方 API Standard 普通上下文价格折算；缓存与峰谷规则按模型和记录时间应用';
  it.each<[number | null | undefined, CostStatus | undefined, string, string]>([
    [0, 'priced', '$0.00', priced],
    [0.004, 'priced', '< $0.01', priced],
    [1234.567, 'priced', '$1,234.57', priced],
    [undefined, 'unknownModel', '—', '该模型暂无匹配的官方定价'],
    [null, 'invalidUsage', '—', 'Token 明细无法用于金额折算'],
    [undefined, 'unsupportedCachePricing', '—', '该模型的缓存写入价格未配置'],
    [undefined, undefined, '—', '暂无可用定价'],
    // An amount wins over a status that says otherwise.
    [2, 'unknownModel', '$2.00', priced],
  ])('%s / %s', (amount, status, text, title) => {
    const r = receipt('t', { equivalentCostUsd: amount as number | undefined, costStatus: status });
    expect(receiptCostText(r)).toBe(text);
    expect(receiptCostTitle(r)).toBe(title);
  });
});

describe('cost block of a period card', () => {
  const period = (amountUsd: number | null, status: PeriodCost['status']): PeriodCost => ({
    amountUsd,
    pricedReceipts: 1,
    unpricedReceipts: 0,
    status,
  });
  it.each<[PeriodCost | undefined, string, string]>([
    [undefined, '—', '等效金额将在账本完成定价后显示'],
    [period(null, 'unavailable'), '—', '暂无记录匹配当前官方定价'],
    [
      period(1.5, 'partial'),
      '$1.50',
      '按多供应商官方 API Standard 普通上下文价格折算；缓存与峰谷规则按模型和记录时间应用，金额单位为美元',
    ],
    [
      period(0.009, 'complete'),
      '< $0.01',
      '按多供应商官方 API Standard 普通上下文价格折算；缓存与峰谷规则按模型和记录时间应用，金额单位为美元',
    ],
  ])('%j', (p, text, title) => {
    expect(periodCostText(p)).toBe(text);
    expect(periodCostTitle(p)).toBe(title);
  });
});

function day(date: string, totalTokens: number): DailyUsage {
  return {
    date,
    inputTokens: totalTokens / 2,
    cachedInputTokens: totalTokens / 4,
    outputTokens: totalTokens / 8,
    reasoningOutputTokens: totalTokens / 8,
    totalTokens,
  };
}

describe('chart and mix', () => {
  it('bars: 0% without tokens, else at least 8 per cent of the largest day, unrounded', () => {
    const days = [day('2026-03-01', 0), day('2026-03-02', 1000), day('2026-03-03', 10), day('2026-03-04', 333)];
    const max = chartMaximum(days);
    expect(days.map((d) => barHeight(d.totalTokens, max))).toEqual(['0%', '100%', '8%', '33.300000000000004%']);
    expect(chartMaximum([day('2026-03-01', 0)])).toBe(1);
  });

  it('mix source: the week summed, the chosen day, or zeros for a day that left the week', () => {
    const days = [day('2026-03-01', 800), day('2026-03-02', 1600)];
    expect(mixSource(days, null)).toMatchObject({ inputTokens: 1200, outputTokens: 300, totalTokens: 2400 });
    expect(mixSource(days, '2026-03-02')).toBe(days[1]);
    expect(mixSource(days, '2026-02-20')).toEqual({ ...day('2026-02-20', 0), date: '2026-02-20' });
  });

  it('mix bar width is capped at 100 and 0 without a total', () => {
    expect([mixShare(50, 200), mixShare(300, 200), mixShare(5, 0)]).toEqual([25, 100, 0]);
  });

  it('receipt number: the last eight characters upper-cased, or the whole short id', () => {
    expect(receiptNumber('019a2b3c-4d5e-7f80-9abc-def012345678')).toBe('12345678');
    expect(receiptNumber('turn-ab12cd34')).toBe('AB12CD34');
    expect(receiptNumber('abc')).toBe('ABC');
  });
});
