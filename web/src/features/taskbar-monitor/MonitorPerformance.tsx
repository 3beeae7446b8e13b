import { useEffect, useRef, useState } from 'react';
import { formatRate, isSampleFresh, metricsOrDefault } from '../../lib/format';
import type { MonitorData } from '../../lib/types';
import { PerformanceRing } from './PerformanceRing';

const FRESHNESS_TICK_MS = 1000;
export const FAILED_REASON = '数据读取失败';
export const STALE_REASON = '等待采样或数据已过期';

const currentTime = (): number => Date.now();

export interface MonitorPerformanceProps {
  data: MonitorData | undefined;
  failed?: boolean;
}

// The performance rings and the network block, as direct children of the strip (no wrapper).
export function MonitorPerformance({ data, failed = false }: MonitorPerformanceProps) {
  // Checked every second, so an ageing sample turns stale without a new answer. The part is
  // drawn again only when the check's answer differs from the one on screen: a render costs
  // the page a frame, and most seconds nothing would change.
  const [, setTick] = useState(0);
  const shown = useRef<{ sample: MonitorData['performance'] | undefined; failed: boolean; fresh: boolean }>(
    undefined,
  );
  useEffect(() => {
    const timer = setInterval(() => {
      const last = shown.current;
      if (last && !last.failed && isSampleFresh(last.sample, currentTime()) !== last.fresh) {
        setTick((n) => n + 1);
      }
    }, FRESHNESS_TICK_MS);
    return () => clearInterval(timer);
  }, []);

  const visible = !!data && data.performanceMonitorEnabled !== false;
  const sample = data?.performance;
  // Judged at the moment of each render: a sample taken after the last tick is fresh too.
  const fresh = visible && !failed && isSampleFresh(sample, currentTime());
  useEffect(() => {
    shown.current = visible ? { sample, failed, fresh } : undefined;
  });

  if (!data || !visible) return null;
  const switches = metricsOrDefault(data.performanceMetrics);
  const staleReason = failed ? FAILED_REASON : STALE_REASON;
  const errors = sample?.errors ?? {};
  const ring = (label: 'CPU' | '内存' | '磁盘', value: number | null | undefined, error: string | undefined) =>
    fresh ? (
      <PerformanceRing key={label} label={label} value={value} reason={error} />
    ) : (
      <PerformanceRing key={label} label={label} value={null} reason={staleReason} />
    );

  const networkError = sample ? errors.network : undefined;
  const rates = fresh && !networkError;
  const up = formatRate(rates ? sample?.uploadBytesPerSecond : null);
  const down = formatRate(rates ? sample?.downloadBytesPerSecond : null);
  const suffix = networkError ? `：${networkError}` : fresh ? '' : `：${staleReason}`;
  return (
    <>
      {switches.cpu && ring('CPU', sample?.cpuPercent, errors.cpu)}
      {switches.memory && ring('内存', sample?.memoryPercent, errors.memory)}
      {switches.disk && ring('磁盘', sample?.diskPercent, errors.disk)}
      {switches.network && (
        <div className="monitor-network" role="img" aria-label={`网速 上传 ${up}，下载 ${down}${suffix}`}>
          <span aria-hidden="true">↑ {up}</span>
          <span aria-hidden="true">↓ {down}</span>
        </div>
      )}
    </>
  );
}
