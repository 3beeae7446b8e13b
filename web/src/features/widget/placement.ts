// Where the main window sits and how big it is: the arithmetic of its sizes, the recommended
// place at the right edge of the monitor and the edge snap, and the layout run that applies
// them through the window operations. Sizes given to the window are logical pixels; positions,
// outer sizes and monitor geometry are physical pixels.

import type { Monitor, PhysicalPosition, PhysicalSize } from '../../lib/types';

export const COMPACT_WIDTH = 250;
export const IDLE_HEIGHT = 270;
export const PRINTING_HEIGHT = 645;
export const NOTICE_ALLOWANCE = 125;
export const LIQUID_NOTICE_ALLOWANCE = 150;
export const FIRST_RUN_SIZE = { width: 680, height: 780 } as const;
// Logical pixels of the monitor kept free around a window that would not fit.
export const MONITOR_MARGIN_WIDTH = 48;
export const MONITOR_MARGIN_HEIGHT = 80;
export const RECOMMENDED_TOP_OFFSET = 80;
export const EDGE_SNAP_DISTANCE = 60;
export const EDGE_SNAP_DELAY_MS = 150;

export interface LogicalSize {
  width: number;
  height: number;
}

// The widget's window height; equal to the minimum heights the style sheet gives its shell.
export function compactWindowHeight(
  receiptsPrinting: boolean,
  noticeShown: boolean,
  appearance: string,
): number {
  const base = receiptsPrinting ? PRINTING_HEIGHT : IDLE_HEIGHT;
  if (!noticeShown) return base;
  return base + (appearance === 'liquid' ? LIQUID_NOTICE_ALLOWANCE : NOTICE_ALLOWANCE);
}

export function monitorScale(monitor: Monitor | null): number {
  if (!monitor || !monitor.scaleFactor) return 1;
  return monitor.scaleFactor;
}

// A wanted logical size made to fit the monitor with its margins; without a monitor the wanted
// size stands.
export function clampToMonitor(target: LogicalSize, monitor: Monitor | null): LogicalSize {
  if (!monitor) return { ...target };
  const scale = monitorScale(monitor);
  return {
    width: Math.min(target.width, monitor.size.width / scale - MONITOR_MARGIN_WIDTH),
    height: Math.min(target.height, monitor.size.height / scale - MONITOR_MARGIN_HEIGHT),
  };
}

// Top right of the monitor, a little below its top edge; never left of the monitor. Math.round
// takes halves upward, which is the rounding wanted here.
export function recommendedPosition(monitor: Monitor, outerWidth: number): PhysicalPosition {
  const scale = monitorScale(monitor);
  const x = Math.round(monitor.position.x + monitor.size.width - outerWidth);
  const y = Math.round(monitor.position.y + RECOMMENDED_TOP_OFFSET * scale);
  return { x: Math.max(monitor.position.x, x), y };
}

// The height the window takes while a receipt prints: enough for the printer, but never taller
// than the monitor allows (645 at most when the monitor cannot be told).
export function printHeight(
  monitor: Monitor | null,
  noticeShown: boolean,
  appearance: string,
): number {
  const limit = monitor
    ? monitor.size.height / monitorScale(monitor) - MONITOR_MARGIN_HEIGHT
    : PRINTING_HEIGHT;
  return Math.min(compactWindowHeight(true, noticeShown, appearance), limit);
}

export interface EdgeSnap {
  shouldSnap: boolean;
  targetX: number;
  rightEdgeGap: number;
}

// A window close to the monitor's right edge, left of it or sticking out past it, snaps onto it.
export function edgeSnapTarget(
  windowX: number,
  windowWidth: number,
  monitorX: number,
  monitorWidth: number,
  scaleFactor: number,
): EdgeSnap {
  const targetX = monitorX + monitorWidth - windowWidth;
  const rightEdgeGap = targetX - windowX;
  const distance = EDGE_SNAP_DISTANCE * (scaleFactor > 0 ? scaleFactor : 1);
  return { shouldSnap: Math.abs(rightEdgeGap) <= distance, targetX, rightEdgeGap };
}

// The window operations placement uses, on the window that hosts the page.
export interface PlacementWindow {
  currentMonitor(): Promise<Monitor | null>;
  setSize(width: number, height: number): Promise<unknown>;
  setAlwaysOnTop(value: boolean): Promise<unknown>;
  setAlwaysOnBottom(value: boolean): Promise<unknown>;
  center(): Promise<unknown>;
  outerSize(): Promise<PhysicalSize | null>;
  outerPosition(): Promise<PhysicalPosition | null>;
  setPosition(x: number, y: number): Promise<unknown>;
}

export interface LayoutInput {
  onboardingComplete: boolean;
  windowLayer: string;
  recommendedPosition: boolean;
  receiptsPrinting: boolean;
  noticeShown: boolean;
  appearance: string;
}

// Survives from one layout run to the next.
export interface LayoutMemory {
  rememberedPosition: PhysicalPosition | null;
}

// One layout run. `isCurrent` answers false once a newer run has started (or the view has
// ended); from then on the run makes no further operation, so an older run's steps never land
// after a newer run's (a first-run centring after the widget's resize would centre the widget).
// Any failing operation rejects and ends the run.
export async function runLayout(
  win: PlacementWindow,
  input: LayoutInput,
  memory: LayoutMemory,
  isCurrent: () => boolean,
): Promise<void> {
  const firstRun = !input.onboardingComplete;
  const target: LogicalSize = firstRun
    ? { ...FIRST_RUN_SIZE }
    : {
        width: COMPACT_WIDTH,
        height: compactWindowHeight(input.receiptsPrinting, input.noticeShown, input.appearance),
      };
  const monitor = await win.currentMonitor();
  // Makes a change only while this run is the latest; false once it is not. Reads need no
  // guard: they change nothing.
  const step = async (operation: () => Promise<unknown>): Promise<boolean> => {
    if (!isCurrent()) return false;
    await operation();
    return true;
  };
  const size = clampToMonitor(target, monitor);
  if (!(await step(() => win.setSize(size.width, size.height)))) return;

  // The first-run window and the layer "bottom" are plain windows; the desktop-layer keeper of
  // the core raises the "bottom" widget while the desktop is shown.
  if (!(await step(() => win.setAlwaysOnTop(false)))) return;
  if (!(await step(() => win.setAlwaysOnBottom(false)))) return;
  if (!firstRun && input.windowLayer === 'top') {
    if (!(await step(() => win.setAlwaysOnTop(true)))) return;
  }

  if (firstRun) {
    await step(() => win.center());
    return;
  }
  if (input.recommendedPosition && monitor) {
    const outer = await win.outerSize();
    if (!outer) return;
    const place = recommendedPosition(monitor, outer.width);
    if (!(await step(() => win.setPosition(place.x, place.y)))) return;
    memory.rememberedPosition = await win.outerPosition();
    return;
  }
  // With the recommended position off the window stays where it is: the user may have dragged
  // it since the recommended place was last applied, and moving it back would undo that.
  if (input.recommendedPosition && memory.rememberedPosition) {
    const { x, y } = memory.rememberedPosition;
    await step(() => win.setPosition(x, y));
  }
}
