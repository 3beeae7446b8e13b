// Records and props for the widget's tests: one sample dashboard and receipt with the fields a
// case changes, and every widget callback as a spy.
import { vi } from 'vitest';
import { sampleDashboard, sampleReceipt } from '../../src/lib/samples';
import type { Dashboard, Receipt, UsageWindow } from '../../src/lib/types';
import type { CompactWidgetProps } from '../../src/features/widget/CompactWidget';

// 5 March 2026, 00:07:09 UTC.
export const NOW = Date.UTC(2026, 2, 5, 0, 7, 9);
export const NOW_S = NOW / 1000;

export function usageWindow(
  windowMinutes: number,
  remainingPercent: number,
  resetsAt: number,
  scope = windowMinutes === 300 ? 'primary' : 'secondary',
): UsageWindow {
  return { scope, usedPercent: 100 - remainingPercent, remainingPercent, windowMinutes, resetsAt };
}

export function dashboard(changes: Partial<Dashboard> = {}, settings: Partial<Dashboard['settings']> = {}): Dashboard {
  const base = sampleDashboard(NOW);
  return { ...base, ...changes, settings: { ...base.settings, ...settings } };
}

export function receipt(turnId: string, changes: Partial<Receipt> = {}): Receipt {
  return { ...sampleReceipt(NOW), turnId, ...changes };
}

export function widgetProps(changes: Partial<CompactWidgetProps> = {}): CompactWidgetProps {
  return {
    dashboard: dashboard(),
    dataUnavailableMessage: '',
    receiptQueue: [],
    tearRequestedFor: '',
    onTear: vi.fn(),
    onReceiptPrinted: vi.fn(),
    onReceiptTearStart: vi.fn(),
    onLedger: vi.fn(),
    onSettings: vi.fn(),
    onToggleWindowLayer: vi.fn(),
    onToggleDragging: vi.fn(),
    onToggleRecommendedPosition: vi.fn(),
    allowDragging: true,
    recommendedPosition: false,
    showEdgeMounts: false,
    windowLayer: 'top',
    isRunning: false,
    isTaskStarting: false,
    footerNotice: null,
    ...changes,
  };
}

// The system's reduced-motion answer, for the page's media query.
export function setReducedMotion(reduce: boolean | null): void {
  if (reduce === null) {
    Reflect.deleteProperty(window, 'matchMedia');
    return;
  }
  window.matchMedia = ((query: string) =>
    ({ matches: reduce && query === '(prefers-reduced-motion: reduce)', media: query }) as MediaQueryList);
}
