import { memo } from 'react';
import { performanceIconPaths, type PerformanceLabel } from './performanceIcons';

// Fixed per label: drawn once.
export const MonitorPerformanceIcon = memo(function MonitorPerformanceIcon({ label }: { label: PerformanceLabel }) {
  const icon = performanceIconPaths[label];
  return (
    <svg
      className="monitor-performance-icon"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      data-icon={label}
    >
      {icon.paths.map((d) => (
        <path key={d} d={d} />
      ))}
      {icon.rects.map((r) => (
        <rect key={`${r.x},${r.y}`} x={r.x} y={r.y} width={r.width} height={r.height} rx={r.rx} />
      ))}
    </svg>
  );
});
