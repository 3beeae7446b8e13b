import { memo, useLayoutEffect, useRef } from 'react';
import { isDrawableNumber, writeAttribute, type AnswerFeed, type Reading } from './answerFeed';
import { MonitorPerformanceIcon } from './MonitorPerformanceIcon';
import type { PerformanceLabel } from './performanceIcons';
import { clampPercent, RingPicture, ringDash } from './RingPicture';

export interface PerformanceRingProps {
  label: PerformanceLabel;
  value: number | null | undefined;
  reason?: string;
  // While the ring shows a value, each new reading of `reading` is written onto its arc and
  // label without a render; a reading that is no number renders the strip again anyway.
  feed: AnswerFeed;
  reading: Reading;
}

function ringText(label: PerformanceLabel, percent: number): string {
  return `${label}占用 ${Math.round(percent)}%`;
}

// Shown while there is no reason against it and a value to draw. Rendered again only when one
// of its props changes.
export const PerformanceRing = memo(function PerformanceRing({ label, value, reason, feed, reading }: PerformanceRingProps) {
  const root = useRef<HTMLDivElement>(null);
  const shown = !reason && isDrawableNumber(value);
  const percent = shown ? clampPercent(value) : null;
  const text = percent !== null ? ringText(label, percent) : `${label}暂不可用：${reason || '等待采样'}`;

  useLayoutEffect(() => {
    if (!shown) return undefined;
    return feed.subscribe(() => {
      const next = feed.reading(reading);
      if (!isDrawableNumber(next)) return;
      const nextPercent = clampPercent(next);
      writeAttribute(root.current, 'aria-label', ringText(label, nextPercent));
      writeAttribute(root.current?.querySelector('.monitor-ring-progress'), 'stroke-dasharray', ringDash(nextPercent));
    });
  }, [shown, feed, reading, label]);

  return (
    <div
      ref={root}
      className={shown ? 'monitor-ring performance-ring' : 'monitor-ring performance-ring is-unavailable'}
      role="img"
      aria-label={text}
    >
      <RingPicture percent={percent} />
      <MonitorPerformanceIcon label={label} />
    </div>
  );
});
