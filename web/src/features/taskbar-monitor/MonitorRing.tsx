import { memo } from 'react';
import type { UsageWindow } from '../../lib/types';
import { clampPercent, RingPicture } from './RingPicture';

export interface MonitorRingProps {
  label: 'week' | '5h';
  window: UsageWindow | null | undefined;
  available: boolean;
}

function QuotaRing({ label, window, available }: MonitorRingProps) {
  const remaining = window?.remainingPercent;
  const shown = available && typeof remaining === 'number' && Number.isFinite(remaining);
  const percent = shown ? (clampPercent(remaining) / 100) * 100 : null;
  return (
    <div
      className={shown ? 'monitor-ring' : 'monitor-ring is-unavailable'}
      data-quota={label === 'week' ? 'week' : 'five-hour'}
      role="img"
      aria-label={`${label}${shown ? '额度剩余进度' : '额度暂不可用'}`}
    >
      <RingPicture percent={percent} />
    </div>
  );
}

// Every answer brings a new window object: the ring is drawn again only when what it draws from
// changes.
export const MonitorRing = memo(
  QuotaRing,
  (a, b) =>
    a.label === b.label && a.available === b.available && a.window?.remainingPercent === b.window?.remainingPercent,
);
