import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { startEdgeSnap } from '../../src/features/widget/edgeSnap';
import { fakeWindow, monitor } from '../app/fakeWindow';

// A 250 px wide window on a 1920 px monitor at scale 1: the edge position is x = 1670.
function setUp(x: number, screen = monitor(1920, 1080, 1)) {
  const win = fakeWindow({ monitor: screen, outerPosition: { x, y: 300 } });
  const docked: boolean[] = [];
  const stop = startEdgeSnap(win, (d) => docked.push(d));
  return { win, docked, stop };
}

const moves = (ops: string[]) => ops.filter((op) => op.startsWith('set_position'));

describe('edge snap', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('checks at once: a window 60 px from the edge snaps there, keeping its y', async () => {
    const { win, docked } = setUp(1610);
    await vi.advanceTimersByTimeAsync(0);
    expect(moves(win.ops)).toEqual(['set_position 1670,300']);
    // The snap's own move is recognised: still docked, no second check.
    await vi.advanceTimersByTimeAsync(500);
    expect(moves(win.ops)).toHaveLength(1);
    expect(docked.at(-1)).toBe(true);
  });

  it('a window already on the edge is docked without a move', async () => {
    const { win, docked } = setUp(1670);
    await vi.advanceTimersByTimeAsync(0);
    expect(moves(win.ops)).toEqual([]);
    expect(docked).toEqual([true]);
  });

  it.each([
    ['61 px left of the edge stays', 1609, [], false],
    ['60 px left of the edge snaps', 1610, ['set_position 1670,420'], true],
    ['40 px out past the edge is pulled back', 1710, ['set_position 1670,420'], true],
  ])('a drag that ends %s', async (_name, x, expected, dockedAtEnd) => {
    const { win, docked } = setUp(200);
    await vi.advanceTimersByTimeAsync(0);
    win.move({ x, y: 420 });
    await vi.advanceTimersByTimeAsync(149);
    expect(moves(win.ops)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(moves(win.ops)).toEqual(expected);
    expect(docked.at(-1)).toBe(dockedAtEnd);
  });

  it('at scale 1.5 the distance is 90 physical pixels', async () => {
    const { win } = setUp(1580, monitor(1920, 1080, 1.5));
    await vi.advanceTimersByTimeAsync(0);
    expect(moves(win.ops)).toEqual(['set_position 1670,300']);
  });

  it('waits for 150 ms without moves and checks only the last position', async () => {
    const { win, docked } = setUp(1670);
    await vi.advanceTimersByTimeAsync(0);
    win.move({ x: 1500, y: 300 });
    expect(docked.at(-1)).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    win.move({ x: 1640, y: 310 });
    await vi.advanceTimersByTimeAsync(100);
    expect(moves(win.ops)).toEqual([]);
    await vi.advanceTimersByTimeAsync(50);
    expect(moves(win.ops)).toEqual(['set_position 1670,310']);
  });

  it('a drag along the docked edge keeps it docked', async () => {
    const { win, docked } = setUp(1670);
    await vi.advanceTimersByTimeAsync(0);
    win.move({ x: 1670, y: 600 });
    await vi.advanceTimersByTimeAsync(500);
    expect(docked).toEqual([true, true]);
    expect(moves(win.ops)).toEqual([]);
  });

  it('without a monitor nothing happens', async () => {
    const { win, docked } = setUp(1610, null as never);
    await vi.advanceTimersByTimeAsync(0);
    win.move({ x: 1660, y: 300 });
    await vi.advanceTimersByTimeAsync(200);
    expect(moves(win.ops)).toEqual([]);
    expect(docked).toEqual([false]);
  });

  it('after the stop: no pending check, no listener, no report', async () => {
    const { win, docked, stop } = setUp(200);
    await vi.advanceTimersByTimeAsync(0);
    win.move({ x: 1650, y: 300 });
    const reports = docked.length;
    stop();
    await vi.advanceTimersByTimeAsync(500);
    expect(moves(win.ops)).toEqual([]);
    expect(win.listening).toBe(false);
    expect(docked).toHaveLength(reports);
  });
});
