// Small records for the workspace page tests.
import { sampleDashboard, sampleSettings } from '../../src/lib/samples';
import type { AppSettings, Dashboard, Receipt, ReceiptPage } from '../../src/lib/types';

export function receipt(turnId: string, over: Partial<Receipt> = {}): Receipt {
  return {
    turnId,
    sessionId: 'session-1',
    startedAt: '2026-03-02T09:59:00Z',
    completedAt: '2026-03-02T10:00:00Z',
    projectPath: '/home/ana/zorvane',
    projectName: 'zorvane',
    model: 'gpt-5.1-codex',
    title: null,
    usage: {
      inputTokens: 1200,
      cachedInputTokens: 300,
      cacheWriteInputTokens: 0,
      outputTokens: 400,
      reasoningOutputTokens: 100,
      totalTokens: 2000,
    },
    equivalentCostUsd: 0.5,
    costStatus: 'priced',
    ...over,
  };
}

// Page `page` of a ledger of `total` receipts named r1 … rN, eight to a page.
export function ledgerPage(page: number, total: number, prefix = 'r'): ReceiptPage {
  const first = (page - 1) * 8;
  const count = Math.max(0, Math.min(8, total - first));
  const items = Array.from({ length: count }, (_, i) => receipt(`${prefix}${first + i + 1}`));
  return { items, total, page, pageSize: 8 };
}

export function settingsWith(over: Partial<AppSettings> = {}): AppSettings {
  return { ...sampleSettings, ...over };
}

export function dashboardWith(over: Partial<Dashboard> = {}, settings: Partial<AppSettings> = {}): Dashboard {
  const base = sampleDashboard(Date.parse('2026-03-02T10:00:00Z'));
  return { ...base, importProgress: null, ...over, settings: settingsWith(settings) };
}
