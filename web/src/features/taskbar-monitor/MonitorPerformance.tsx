import { formatRate, metricsOrDefault } from '../../lib/format';
import type { MonitorData } from '../../lib/types';
import type { AnswerFeed, Reading } from './answerFeed';
import { MonitorNetwork } from './MonitorNetwork';
import { PerformanceRing } from './PerformanceRing';
import type { PerformanceLabel } from './performanceIcons';

export const FAILED_REASON = '数据读取失败';
export const STALE_REASON = '等待采样或数据已过期';

export interface MonitorPerformanceProps {
  data: MonitorData | undefined;
  // Every answer as it arrives: the rings and the rates write their new readings from it.
  feed: AnswerFeed;
  // The sample of `data` was fresh when the answer came or at the last freshness check.
  sampleFresh: boolean;
  failed?: boolean;
}

// The performance rings and the network block, as direct children of the strip (no wrapper).
// Rendered when the answer's shape changes (answerFeed.ts), which includes the sample turning
// stale or fresh.
export function MonitorPerformance({ data, feed, sampleFresh, failed = false }: MonitorPerformanceProps) {
  const visible = !!data && data.performanceMonitorEnabled !== false;
  const sample = data?.performance;
  const fresh = visible && !failed && sampleFresh;

  if (!data || !visible) return null;
  const switches = metricsOrDefault(data.performanceMetrics);
  const staleReason = failed ? FAILED_REASON : STALE_REASON;
  const errors = sample?.errors ?? {};
  const ring = (label: PerformanceLabel, reading: Reading, error: string | undefined) => (
    <PerformanceRing
      key={label}
      label={label}
      value={fresh ? sample?.[reading] : null}
      reason={fresh ? error : staleReason}
      feed={feed}
      reading={reading}
    />
  );

  const networkError = sample ? errors.network : undefined;
  const rates = fresh && !networkError;
  const suffix = networkError ? `：${networkError}` : fresh ? '' : `：${staleReason}`;
  return (
    <>
      {switches.cpu && ring('CPU', 'cpuPercent', errors.cpu)}
      {switches.memory && ring('内存', 'memoryPercent', errors.memory)}
      {switches.disk && ring('磁盘', 'diskPercent', errors.disk)}
      {switches.network && (
        <MonitorNetwork
          up={formatRate(rates ? sample?.uploadBytesPerSecond : null)}
          down={formatRate(rates ? sample?.downloadBytesPerSecond : null)}
          suffix={suffix}
          feed={rates ? feed : undefined}
        />
      )}
    </>
  );
}
