// The edge snap of the main window: a widget the user drags close to the right edge of its
// monitor is pulled onto that edge once the moves have been quiet for a moment. It follows the
// window-moved event from start until the returned stop function is called.

import type { Unlisten } from '../../lib/bridge';
import type { Monitor, PhysicalPosition, PhysicalSize } from '../../lib/types';
import { EDGE_SNAP_DELAY_MS, edgeSnapTarget } from './placement';

export interface SnapWindow {
  currentMonitor(): Promise<Monitor | null>;
  outerSize(): Promise<PhysicalSize | null>;
  outerPosition(): Promise<PhysicalPosition | null>;
  setPosition(x: number, y: number): Promise<unknown>;
  onMoved(handler: (position: PhysicalPosition) => void): Promise<Unlisten>;
}

// `setDocked` reports whether the window sits on the edge; it is not called after the stop.
export function startEdgeSnap(win: SnapWindow, setDocked: (docked: boolean) => void): () => void {
  let ended = false;
  // The x of the edge the window was last snapped to: a move to it is the snap's own move, or a
  // drag along the edge, and keeps the window docked.
  let targetX: number | null = null;
  let quietTimer: ReturnType<typeof setTimeout> | null = null;
  let unlisten: Unlisten | null = null;

  const check = async (given?: PhysicalPosition) => {
    try {
      const [monitor, size, position] = await Promise.all([
        win.currentMonitor(),
        win.outerSize(),
        given ? Promise.resolve(given) : win.outerPosition(),
      ]);
      if (ended || !monitor || !size || !position) return;
      const snap = edgeSnapTarget(
        position.x,
        size.width,
        monitor.position.x,
        monitor.size.width,
        monitor.scaleFactor,
      );
      if (!snap.shouldSnap) {
        targetX = null;
        setDocked(false);
        return;
      }
      targetX = snap.targetX;
      if (position.x !== snap.targetX) await win.setPosition(snap.targetX, position.y);
      if (!ended) setDocked(true);
    } catch {
      // A window operation that fails leaves the window where it is; nothing to tell the user.
    }
  };

  const onMoved = (position: PhysicalPosition) => {
    if (ended) return;
    if (targetX !== null && position.x === targetX) {
      setDocked(true);
      return;
    }
    targetX = null;
    setDocked(false);
    if (quietTimer !== null) clearTimeout(quietTimer);
    quietTimer = setTimeout(() => {
      quietTimer = null;
      void check(position);
    }, EDGE_SNAP_DELAY_MS);
  };

  void check();
  win.onMoved(onMoved).then(
    (remove) => {
      if (ended) remove();
      else unlisten = remove;
    },
    () => {},
  );

  return () => {
    ended = true;
    if (quietTimer !== null) clearTimeout(quietTimer);
    quietTimer = null;
    unlisten?.();
    unlisten = null;
  };
}
