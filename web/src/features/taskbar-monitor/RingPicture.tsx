// The picture every ring of the strip draws: a track, and an arc from the top, clockwise, of
// `percent` of the circle (none while the ring shows nothing).
import { memo } from 'react';

export const RingPicture = memo(function RingPicture({ percent }: { percent: number | null }) {
  return (
    <svg viewBox="0 0 32 32" aria-hidden="true" focusable="false">
      <circle className="monitor-ring-track" cx={16} cy={16} r={13} />
      {percent !== null && (
        <circle
          className="monitor-ring-progress"
          cx={16}
          cy={16}
          r={13}
          pathLength={100}
          strokeDasharray={ringDash(percent)}
          transform="rotate(-90 16 16)"
        />
      )}
    </svg>
  );
});

// The arc of `percent` of the circle, as the progress circle's dash pattern.
export function ringDash(percent: number): string {
  return `${percent} 100`;
}

export function clampPercent(value: number): number {
  return Math.min(100, Math.max(0, value));
}
