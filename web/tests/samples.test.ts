import { describe, expect, it } from 'vitest';
import { sampleDailyUsage, sampleMonitorData, sampleReceipt, sampleReceiptPage } from '../src/lib/samples';

const NOW = Date.UTC(2026, 5, 15, 12, 0, 0);

describe('sample receipt page', () => {
  const cases: Array<[number | undefined, number | undefined, number, number[]]> = [
    [undefined, undefined, 8, [0, 1, 2, 3, 4, 5, 6, 7]],
    [2, 8, 8, [8, 9, 10, 11, 12, 13, 14, 15]],
    [3, 8, 2, [16, 17]],
    [4, 8, 0, []],
    [1, 30, 18, Array.from({ length: 18 }, (_, i) => i)],
    [2, 10, 8, [10, 11, 12, 13, 14, 15, 16, 17]],
  ];
  it.each(cases)('page %s size %s holds %i records', (page, pageSize, count, numbers) => {
    const result = sampleReceiptPage({ page, pageSize }, NOW);
    expect(result.total).toBe(18);
    expect(result.page).toBe(page ?? 1);
    expect(result.pageSize).toBe(pageSize ?? 8);
    expect(result.items).toHaveLength(count);
    expect(result.items.map((r) => r.turnId)).toEqual(numbers.map((n) => `demo-${n}`));
  });

  it('shifts each record by 7 hours, 1,380 tokens and 0.004 USD', () => {
    const [r16, r17] = sampleReceiptPage({ page: 3, pageSize: 8 }, NOW).items;
    expect(r16.completedAt).toBe(new Date(NOW - 16 * 7 * 3_600_000).toISOString());
    expect(r17.usage.totalTokens).toBe(39_260 + 17 * 1_380);
    expect(r17.equivalentCostUsd).toBeCloseTo(0.115664 + 17 * 0.004, 9);
  });
});

describe('sample records', () => {
  it('receipt: 82 s long, ending now, with its token counts and price', () => {
    const r = sampleReceipt(NOW);
    expect(r.turnId).toBe('demo-turn');
    expect(r.sessionId).toBe('demo-session');
    expect(Date.parse(r.completedAt) - Date.parse(r.startedAt)).toBe(82_000);
    expect(r.usage).toEqual({
      inputTokens: 36_420,
      cachedInputTokens: 28_160,
      cacheWriteInputTokens: 0,
      outputTokens: 2_840,
      reasoningOutputTokens: 728,
      totalTokens: 39_260,
    });
    expect(r.equivalentCostUsd).toBe(0.115664);
    expect(r.costStatus).toBe('priced');
  });

  it('daily usage: seven days ending today, split 56/24/14/6', () => {
    const days = sampleDailyUsage(NOW);
    expect(days.map((d) => d.totalTokens)).toEqual([
      620_000, 1_180_000, 0, 2_460_000, 1_350_000, 3_280_000, 802_000,
    ]);
    const today = new Date(NOW);
    const pad = (n: number) => String(n).padStart(2, '0');
    expect(days[6].date).toBe(`${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}`);
    expect(days[3]).toMatchObject({
      inputTokens: 1_377_600,
      cachedInputTokens: 590_400,
      outputTokens: 344_400,
      reasoningOutputTokens: 147_600,
    });
    expect(days[6]).toMatchObject({ inputTokens: 449_120, cachedInputTokens: 192_480, outputTokens: 112_280, reasoningOutputTokens: 48_120 });
  });

  it('monitor data: live sample taken now', () => {
    const m = sampleMonitorData(NOW);
    expect(m).toMatchObject({ available: true, allowDragging: false, vertical: false, performanceMonitorEnabled: true });
    expect(m.performance).toMatchObject({
      cpuPercent: 32,
      memoryPercent: 64,
      diskPercent: 18,
      uploadBytesPerSecond: 128_000,
      downloadBytesPerSecond: 2_400_000,
      errors: {},
    });
  });
});
