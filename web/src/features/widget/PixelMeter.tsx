// The ten-cell quota meter of the CRT and the percent texts beside it.

export const METER_CELLS = 10;

// Nearest whole percent, halves up; quota values are never negative.
export function roundPercent(value: number): number {
  return Math.floor(value + 0.5);
}

export function percentText(value: number | null | undefined): string {
  return value == null ? '--' : `${roundPercent(value)}%`;
}

// Every started step of ten percent lights a cell: 30 lights three, 30.01 four, 0.1 one.
export function litCells(value: number | null | undefined): number {
  if (value == null) return 0;
  return Math.max(0, Math.min(METER_CELLS, Math.ceil(value / 10)));
}

export function PixelMeter({ value, label }: { value: number | null | undefined; label: string }) {
  const lit = litCells(value);
  const shown = value == null ? '--' : String(roundPercent(value));
  return (
    <div className="pixel-meter" role="img" aria-label={`${label}剩余额度 ${shown}%`}>
      {Array.from({ length: METER_CELLS }, (_, i) => (
        <i key={i} className={i < lit ? 'is-filled' : undefined} />
      ))}
    </div>
  );
}
