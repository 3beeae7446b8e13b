// A window for the placement code: records each operation as a short line, keeps its outer
// position in step with set_position and reports moves to its listener.
import type { Monitor, PhysicalPosition, PhysicalSize } from '../../src/lib/types';

export function monitor(
  width: number,
  height: number,
  scaleFactor: number,
  position: PhysicalPosition = { x: 0, y: 0 },
): Monitor {
  return {
    name: 'screen',
    scaleFactor,
    position,
    size: { width, height },
    workArea: { position, size: { width, height } },
  };
}

export interface FakeWindowOptions {
  monitor: Monitor | null;
  outerSize?: PhysicalSize;
  outerPosition?: PhysicalPosition;
  // This operation rejects.
  failing?: string;
}

export function fakeWindow(options: FakeWindowOptions) {
  const ops: string[] = [];
  let position = options.outerPosition ?? { x: 0, y: 0 };
  let moved: ((p: PhysicalPosition) => void) | null = null;
  const op = <T>(line: string, value: T): Promise<T> => {
    ops.push(line);
    return line.startsWith(options.failing ?? '\0') ? Promise.reject('失败') : Promise.resolve(value);
  };
  return {
    ops,
    get listening() {
      return moved !== null;
    },
    // The user drags the window to p.
    move(p: PhysicalPosition) {
      position = p;
      moved?.(p);
    },
    currentMonitor: () => op('current_monitor', options.monitor),
    setSize: (w: number, h: number) => op(`set_size ${w}x${h}`, null),
    setAlwaysOnTop: (v: boolean) => op(`set_always_on_top ${v}`, null),
    setAlwaysOnBottom: (v: boolean) => op(`set_always_on_bottom ${v}`, null),
    center: () => op('center', null),
    outerSize: () => op('outer_size', options.outerSize ?? { width: 250, height: 270 }),
    outerPosition: () => op('outer_position', { ...position }),
    setPosition: (x: number, y: number) => {
      const done = op(`set_position ${x},${y}`, null);
      position = { x, y };
      // The shell reports the program's own moves too.
      queueMicrotask(() => moved?.({ x, y }));
      return done;
    },
    onMoved: (handler: (p: PhysicalPosition) => void) => {
      moved = handler;
      return Promise.resolve(() => {
        moved = null;
      });
    },
  };
}
