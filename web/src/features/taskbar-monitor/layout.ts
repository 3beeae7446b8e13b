// The strip's width in units of its height, from the same table the core sizes the window
// with (strip-widths.json): both sides change together.
import type { PerformanceMetrics } from '../../lib/types';
import stripWidths from './strip-widths.json';

export const STRIP_WIDTHS: Readonly<typeof stripWidths> = stripWidths;

export function stripWidthFactor(performanceMonitorEnabled: boolean, metrics: PerformanceMetrics): number {
  let factor = stripWidths.base;
  if (!performanceMonitorEnabled) return factor;
  const rings = [metrics.cpu, metrics.memory, metrics.disk].filter(Boolean).length;
  factor += rings * stripWidths.performanceRing;
  if (metrics.network) factor += stripWidths.network;
  if (rings > 0 || metrics.network) factor += stripWidths.performanceGap;
  return factor;
}
