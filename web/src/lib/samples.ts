// The answers the command wrappers give outside the desktop shell (a plain browser), so the
// page can be looked at and developed without the core. `now` is in milliseconds.

import type {
  AppSettings,
  DailyUsage,
  Dashboard,
  DownloadResult,
  HistoryScope,
  ImportProgress,
  MonitorData,
  Receipt,
  ReceiptPage,
  ReceiptQuery,
  UpdateCheckResult,
  UsageSnapshot,
} from './types';

// package.json's version, put in by the build (vite.config.ts).
export const PAGE_VERSION = __PAGE_VERSION__;

const HOUR_MS = 3_600_000;

function isoSeconds(ms: number): string {
  return new Date(Math.floor(ms / 1000) * 1000).toISOString().replace('.000Z', 'Z');
}

function localDate(ms: number): string {
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export const sampleSettings: AppSettings = {
  onboardingComplete: true,
  historyScope: 'all',
  includeTitles: false,
  windowLayer: 'top',
  allowDragging: true,
  recommendedPosition: false,
  autostart: true,
  compactMode: true,
  appearance: 'modern',
  showEquivalentCost: true,
  quotaDisplayStyle: 'week',
  soundEnabled: true,
  taskbarMonitorEnabled: true,
  taskbarMonitorAllowDragging: false,
  taskbarMonitorPosition: null,
  performanceMonitorEnabled: true,
  performanceMetrics: { cpu: true, memory: true, disk: true, network: true },
};

export function sampleUsage(now: number): UsageSnapshot {
  return {
    observedAt: isoSeconds(now),
    source: 'app-server',
    limitId: 'codex',
    limitName: null,
    planType: 'plus',
    primary: {
      scope: 'primary',
      usedPercent: 28,
      remainingPercent: 72,
      windowMinutes: 300,
      resetsAt: Math.floor((now + 10_800_000) / 1000),
    },
    secondary: {
      scope: 'secondary',
      usedPercent: 34,
      remainingPercent: 66,
      windowMinutes: 10080,
      resetsAt: Math.floor((now + 178_000_000) / 1000),
    },
  };
}

const SAMPLE_TOTAL_TOKENS = 39_260;
const SAMPLE_COST_USD = 0.115664;

// The n-th sample record (n from 0): completed n x 7 hours ago, n x 1,380 more total tokens
// and n x 0.004 USD more cost; n = 0 is the sample receipt itself.
function sampleRecord(now: number, n: number, turnId: string): Receipt {
  const completed = now - n * 7 * HOUR_MS;
  return {
    turnId,
    sessionId: 'demo-session',
    startedAt: new Date(completed - 82_000).toISOString(),
    completedAt: new Date(completed).toISOString(),
    projectPath: '/home/demo/zorvane-demo',
    projectName: 'zorvane-demo',
    model: 'gpt-5-codex',
    title: '整理账本页面的筛选逻辑',
    usage: {
      inputTokens: 36_420,
      cachedInputTokens: 28_160,
      cacheWriteInputTokens: 0,
      outputTokens: 2_840,
      reasoningOutputTokens: 728,
      totalTokens: SAMPLE_TOTAL_TOKENS + n * 1_380,
    },
    equivalentCostUsd: Number((SAMPLE_COST_USD + n * 0.004).toFixed(6)),
    costStatus: 'priced',
  };
}

export function sampleReceipt(now: number): Receipt {
  return sampleRecord(now, 0, 'demo-turn');
}

const DAILY_TOTALS = [620_000, 1_180_000, 0, 2_460_000, 1_350_000, 3_280_000, 802_000];

export function sampleDailyUsage(now: number): DailyUsage[] {
  return DAILY_TOTALS.map((total, i) => {
    const day = new Date(now);
    day.setDate(day.getDate() - (DAILY_TOTALS.length - 1 - i));
    return {
      date: localDate(day.getTime()),
      inputTokens: Math.round(total * 0.56),
      cachedInputTokens: Math.round(total * 0.24),
      outputTokens: Math.round(total * 0.14),
      reasoningOutputTokens: Math.round(total * 0.06),
      totalTokens: total,
    };
  });
}

function completePeriod(amountUsd: number) {
  return { amountUsd, pricedReceipts: 86, unpricedReceipts: 0, status: 'complete' as const };
}

export function sampleDashboard(now: number): Dashboard {
  return {
    usage: sampleUsage(now),
    usageMode: 'subscription',
    summary: {
      todayTokens: 248_620,
      weekTokens: 1_486_320,
      monthTokens: 4_820_640,
      allTokens: 8_932_450,
      inputTokens: Math.round(8_932_450 * 0.56),
      cachedInputTokens: Math.round(8_932_450 * 0.24),
      outputTokens: Math.round(8_932_450 * 0.14),
      reasoningOutputTokens: Math.round(8_932_450 * 0.06),
      turnCount: 86,
      cost: {
        today: completePeriod(1.84),
        week: completePeriod(8.91),
        month: completePeriod(27.42),
        all: completePeriod(58.18),
        pricingVersion: 'sample',
        pricingSourceUrl: '',
        pricingSourceUrls: [],
        pricingOrigin: 'bundled',
        pricingUpdatedAt: isoSeconds(now),
        pricingError: null,
      },
    },
    dailyUsage: sampleDailyUsage(now),
    recentReceipts: [sampleReceipt(now)],
    settings: { ...sampleSettings, performanceMetrics: { ...sampleSettings.performanceMetrics } },
    sourceStatus: 'connected',
    lastSuccessAt: isoSeconds(now),
    usageError: null,
    activeTaskCount: 0,
    importProgress: null,
    historyRebuildRequired: false,
  };
}

export function sampleMonitorData(now: number): MonitorData {
  return {
    usage: sampleUsage(now),
    available: true,
    appearance: sampleSettings.appearance,
    allowDragging: false,
    vertical: false,
    performanceMonitorEnabled: true,
    performanceMetrics: { cpu: true, memory: true, disk: true, network: true },
    performance: {
      sampledAt: new Date(now).toISOString().replace('Z', '+00:00'),
      cpuPercent: 32,
      memoryPercent: 64,
      diskPercent: 18,
      uploadBytesPerSecond: 128_000,
      downloadBytesPerSecond: 2_400_000,
      errors: {},
    },
  };
}

export const SAMPLE_RECEIPT_COUNT = 18;

export function sampleReceiptPage(query: ReceiptQuery, now: number): ReceiptPage {
  const page = query.page || 1;
  const pageSize = query.pageSize || 8;
  const count = Math.min(pageSize, Math.max(0, SAMPLE_RECEIPT_COUNT - (page - 1) * pageSize));
  const items: Receipt[] = [];
  for (let i = 0; i < count; i++) {
    const n = (page - 1) * pageSize + i;
    items.push(sampleRecord(now, n, `demo-${n}`));
  }
  return { items, total: SAMPLE_RECEIPT_COUNT, page, pageSize };
}

export function sampleJob(
  scope: HistoryScope,
  operation: ImportProgress['operation'],
  now: number,
): ImportProgress {
  return {
    jobId: `mock-${now}`,
    status: 'running',
    scope,
    operation,
    userInitiated: true,
    processedFiles: 0,
    totalFiles: 12,
    processedBytes: 0,
    totalBytes: 96_000_000,
    importedTurns: 0,
    message: '后台账本分析已启动',
  };
}

export function sampleUpdateCheck(now: number): UpdateCheckResult {
  return {
    currentVersion: PAGE_VERSION,
    latestVersion: PAGE_VERSION,
    available: false,
    displaySize: '4.0 MB',
    publishedAt: new Date(now).toISOString(),
  };
}

export function sampleDownload(version: string): DownloadResult {
  return { version, displaySize: '4.0 MB' };
}
