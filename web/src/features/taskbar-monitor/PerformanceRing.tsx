import { memo } from 'react';
import { MonitorPerformanceIcon } from './MonitorPerformanceIcon';
import type { PerformanceLabel } from './performanceIcons';
import { clampPercent, RingPicture } from './RingPicture';

export interface PerformanceRingProps {
  label: PerformanceLabel;
  value: number | null | undefined;
  reason?: string;
}

// Shown while there is no reason against it and a value to draw. Drawn again only when one of
// its three values changes.
export const PerformanceRing = memo(function PerformanceRing({ label, value, reason }: PerformanceRingProps) {
  const shown = !reason && typeof value === 'number' && Number.isFinite(value);
  const percent = shown ? clampPercent(value) : null;
  const text =
    percent !== null ? `${label}占用 ${Math.round(percent)}%` : `${label}暂不可用：${reason || '等待采样'}`;
  return (
    <div
      className={shown ? 'monitor-ring performance-ring' : 'monitor-ring performance-ring is-unavailable'}
      role="img"
      aria-label={text}
    >
      <RingPicture percent={percent} />
      <MonitorPerformanceIcon label={label} />
    </div>
  );
});
