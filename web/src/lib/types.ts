// The records the page exchanges with the core, in their JSON form (camelCase keys; an absent
// optional value is null unless noted).

export interface TokenUsage {
  inputTokens: number;
  cachedInputTokens: number;
  cacheWriteInputTokens: number;
  outputTokens: number;
  reasoningOutputTokens: number;
  totalTokens: number;
}

export type CostStatus = 'priced' | 'unknownModel' | 'invalidUsage' | 'unsupportedCachePricing';

export interface Receipt {
  turnId: string;
  sessionId: string;
  startedAt: string;
  completedAt: string;
  projectPath: string;
  projectName: string;
  model: string;
  title: string | null;
  usage: TokenUsage;
  // Left out of "receipt-created" payloads.
  equivalentCostUsd?: number;
  costStatus?: CostStatus;
}

export interface DailyUsage {
  date: string;
  inputTokens: number;
  cachedInputTokens: number;
  outputTokens: number;
  reasoningOutputTokens: number;
  totalTokens: number;
}

export interface PeriodCost {
  amountUsd: number | null;
  pricedReceipts: number;
  unpricedReceipts: number;
  status: 'complete' | 'partial' | 'unavailable';
}

export interface CostSummary {
  today: PeriodCost;
  week: PeriodCost;
  month: PeriodCost;
  all: PeriodCost;
  pricingVersion: string;
  pricingSourceUrl: string;
  pricingSourceUrls: string[];
  pricingOrigin: 'bundled' | 'cache' | 'cloud';
  pricingUpdatedAt: string;
  pricingError: string | null;
}

export interface DashboardSummary {
  todayTokens: number;
  weekTokens: number;
  monthTokens: number;
  allTokens: number;
  inputTokens: number;
  cachedInputTokens: number;
  outputTokens: number;
  reasoningOutputTokens: number;
  turnCount: number;
  cost: CostSummary;
}

export interface ReceiptPage {
  items: Receipt[];
  total: number;
  page: number;
  pageSize: number;
}

export interface ReceiptQuery {
  page?: number;
  pageSize?: number;
  project?: string;
}

export type HistoryScope = 'all' | '30d' | 'now';

export interface ImportProgress {
  jobId: string;
  status: 'running' | 'complete' | 'cancelled' | 'error';
  scope: HistoryScope;
  operation: 'initial' | 'incremental' | 'rebuild';
  userInitiated: boolean;
  processedFiles: number;
  totalFiles: number;
  processedBytes: number;
  totalBytes: number;
  importedTurns: number;
  message: string | null;
}

export interface TaskActivity {
  activeTaskCount: number;
  justStarted: boolean;
  justAborted: boolean;
}

export interface PerformanceMetrics {
  cpu: boolean;
  memory: boolean;
  disk: boolean;
  network: boolean;
}

export interface MonitorPosition {
  x: number;
  y: number;
}

export type Appearance = 'retro' | 'modern' | 'liquid';

export interface AppSettings {
  onboardingComplete: boolean;
  historyScope: HistoryScope;
  includeTitles: boolean;
  windowLayer: string;
  allowDragging: boolean;
  recommendedPosition: boolean;
  autostart: boolean;
  compactMode: boolean;
  appearance: string;
  showEquivalentCost: boolean;
  quotaDisplayStyle: string;
  soundEnabled: boolean;
  taskbarMonitorEnabled: boolean;
  taskbarMonitorAllowDragging: boolean;
  taskbarMonitorPosition: MonitorPosition | null;
  performanceMonitorEnabled: boolean;
  performanceMetrics: PerformanceMetrics;
}

export interface UsageWindow {
  scope: string;
  usedPercent: number;
  remainingPercent: number;
  windowMinutes: number; // 0 when unknown
  resetsAt: number; // Unix seconds; 0 when unknown
}

export interface UsageSnapshot {
  observedAt: string;
  source: string;
  limitId: string | null;
  limitName: string | null;
  planType: string | null;
  primary: UsageWindow | null;
  secondary: UsageWindow | null;
}

export type UsageMode = 'subscription' | 'thirdParty' | 'unknown';

export interface Dashboard {
  usage: UsageSnapshot | null;
  usageMode: UsageMode;
  summary: DashboardSummary;
  dailyUsage: DailyUsage[];
  recentReceipts: Receipt[];
  settings: AppSettings;
  sourceStatus: 'connected' | 'error';
  lastSuccessAt: string | null;
  usageError: string | null;
  activeTaskCount: number;
  importProgress: ImportProgress | null;
  historyRebuildRequired: boolean;
}

export interface PerformanceSnapshot {
  sampledAt: string | null;
  cpuPercent: number | null;
  memoryPercent: number | null;
  diskPercent: number | null;
  uploadBytesPerSecond: number | null;
  downloadBytesPerSecond: number | null;
  errors: Record<string, string>;
}

export interface MonitorData {
  usage: UsageSnapshot | null;
  available: boolean;
  appearance: string;
  allowDragging: boolean;
  vertical: boolean;
  performanceMonitorEnabled: boolean;
  performanceMetrics: PerformanceMetrics;
  performance: PerformanceSnapshot;
}

export interface UpdateCheckResult {
  currentVersion: string;
  latestVersion: string;
  available: boolean;
  displaySize: string;
  publishedAt: string;
}

export interface DownloadResult {
  version: string;
  displaySize: string;
}

// Records of the desktop shell's bridge.
export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export interface LogicalSize {
  width: number;
  height: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface Monitor {
  name: string;
  scaleFactor: number;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
}
