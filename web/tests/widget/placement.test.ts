import { describe, expect, it } from 'vitest';
import {
  clampToMonitor,
  compactWindowHeight,
  edgeSnapTarget,
  FIRST_RUN_SIZE,
  printHeight,
  recommendedPosition,
  runLayout,
  type LayoutInput,
  type LayoutMemory,
} from '../../src/features/widget/placement';
import { fakeWindow, monitor } from '../app/fakeWindow';

describe('compactWindowHeight', () => {
  it.each([
    [false, false, 'modern', 270],
    [false, false, 'liquid', 270],
    [false, true, 'retro', 395],
    [false, true, 'modern', 395],
    [false, true, 'liquid', 420],
    [true, false, 'liquid', 645],
    [true, true, 'retro', 770],
    [true, true, 'modern', 770],
    [true, true, 'liquid', 795],
  ])('printing %s, notice %s, %s: %i', (printing, notice, appearance, height) => {
    expect(compactWindowHeight(printing, notice, appearance)).toBe(height);
  });
});

describe('sizes clamped to the monitor', () => {
  it.each([
    ['1366 x 768 at scale 1', monitor(1366, 768, 1), { width: 680, height: 688 }],
    ['1920 x 1080 at scale 1.5', monitor(1920, 1080, 1.5), { width: 680, height: 640 }],
    ['a narrow portrait monitor', monitor(600, 2000, 1), { width: 552, height: 780 }],
    ['a scale of 0 counts as 1', monitor(1366, 768, 0), { width: 680, height: 688 }],
    ['no monitor', null, { width: 680, height: 780 }],
  ])('first run on %s', (_name, screen, size) => {
    expect(clampToMonitor(FIRST_RUN_SIZE, screen)).toEqual(size);
  });

  it.each([
    ['no monitor: at most 645, notice or not', null, true, 'modern', 645],
    ['a tall monitor gives the notice its room', monitor(1920, 1080, 1), true, 'liquid', 795],
    ['a short monitor limits the height', monitor(1366, 768, 1), true, 'modern', 688],
    ['the limit is logical', monitor(1920, 1080, 1.5), false, 'retro', 640],
  ])('print height, %s', (_name, screen, notice, appearance, height) => {
    expect(printHeight(screen, notice, appearance)).toBe(height);
  });
});

describe('recommendedPosition', () => {
  it('docks at the right edge, 80 logical pixels below the top', () => {
    expect(recommendedPosition(monitor(2560, 1440, 1.25), 313)).toEqual({ x: 2247, y: 100 });
  });

  it('counts from the monitor origin and rounds halves upward', () => {
    const right = monitor(1920, 1080, 1.25, { x: -1920, y: 200.1 });
    // y = 200.1 + 100 = 300.1; x = -1920 + 1920 - 250.5 = -250.5, rounded up to -250.
    expect(recommendedPosition(right, 250.5)).toEqual({ x: -250, y: 300 });
    expect(recommendedPosition(monitor(800, 600, 1.5, { x: 0, y: 0.5 }), 250)).toEqual({ x: 550, y: 121 });
  });

  it('never places the window left of the monitor', () => {
    expect(recommendedPosition(monitor(200, 600, 1, { x: 100, y: 0 }), 250)).toEqual({ x: 100, y: 80 });
  });
});

describe('edgeSnapTarget', () => {
  // A 250 px window on a 1920 px monitor: the edge position is 1670.
  it.each([
    ['61 px left of the edge at scale 1 stays', 1609, 1, false, 61],
    ['60 px left of the edge at scale 1 snaps', 1610, 1, true, 60],
    ['90 px left of the edge at scale 1.5 snaps', 1580, 1.5, true, 90],
    ['91 px left of the edge at scale 1.5 stays', 1579, 1.5, false, 91],
    ['40 px out past the edge is pulled back', 1710, 1, true, -40],
    ['61 px out past the edge stays', 1731, 1, false, -61],
    ['a factor that is not positive counts as 1', 1610, 0, true, 60],
    ['a negative factor counts as 1', 1609, -2, false, 61],
  ])('%s', (_name, x, scale, shouldSnap, gap) => {
    expect(edgeSnapTarget(x, 250, 0, 1920, scale)).toEqual({ shouldSnap, targetX: 1670, rightEdgeGap: gap });
  });

  it('counts from a monitor that does not start at 0', () => {
    expect(edgeSnapTarget(3000, 313, 1920, 1440, 1.25).targetX).toBe(3047);
  });
});

const compact: LayoutInput = {
  onboardingComplete: true,
  windowLayer: 'top',
  recommendedPosition: false,
  receiptsPrinting: false,
  noticeShown: false,
  appearance: 'modern',
};

describe('runLayout', () => {
  const always = () => true;

  it('first run: clamped, a plain window, centred', async () => {
    const win = fakeWindow({ monitor: monitor(1366, 768, 1) });
    await runLayout(win, { ...compact, onboardingComplete: false }, { rememberedPosition: null }, always);
    expect(win.ops).toEqual([
      'current_monitor',
      'set_size 680x688',
      'set_always_on_top false',
      'set_always_on_bottom false',
      'center',
    ]);
  });

  it.each([
    ['top', ['set_always_on_top false', 'set_always_on_bottom false', 'set_always_on_top true']],
    ['bottom', ['set_always_on_top false', 'set_always_on_bottom false']],
  ])('the layer %s', async (layer, layerOps) => {
    const win = fakeWindow({ monitor: monitor(1920, 1080, 1) });
    await runLayout(win, { ...compact, windowLayer: layer, receiptsPrinting: true, noticeShown: true }, { rememberedPosition: null }, always);
    expect(win.ops).toEqual(['current_monitor', 'set_size 250x770', ...layerOps]);
  });

  it('recommended position: placed at the edge and remembered as read back', async () => {
    const win = fakeWindow({ monitor: monitor(2560, 1440, 1.25), outerSize: { width: 313, height: 338 } });
    const memory: LayoutMemory = { rememberedPosition: null };
    await runLayout(win, { ...compact, recommendedPosition: true }, memory, always);
    expect(win.ops.slice(-3)).toEqual(['outer_size', 'set_position 2247,100', 'outer_position']);
    expect(memory.rememberedPosition).toEqual({ x: 2247, y: 100 });
  });

  it('recommended position without a monitor: the remembered place again', async () => {
    const win = fakeWindow({ monitor: null });
    await runLayout(win, { ...compact, recommendedPosition: true }, { rememberedPosition: { x: 5, y: 6 } }, always);
    expect(win.ops).toContain('set_position 5,6');
    expect(win.ops).toContain('set_size 250x270');
  });

  it('recommended position off: the window is not moved, even with a remembered place', async () => {
    const win = fakeWindow({ monitor: monitor(1920, 1080, 1) });
    await runLayout(win, compact, { rememberedPosition: { x: 1670, y: 80 } }, always);
    expect(win.ops.filter((op) => op.startsWith('set_position'))).toEqual([]);
  });

  it('a superseded run makes no further operation, before or after its monitor answer', async () => {
    const win = fakeWindow({ monitor: monitor(1920, 1080, 1) });
    await runLayout(win, compact, { rememberedPosition: null }, () => false);
    expect(win.ops).toEqual(['current_monitor']);

    // Current for the size, superseded right after it.
    win.ops.length = 0;
    let checks = 0;
    await runLayout(win, { ...compact, onboardingComplete: false }, { rememberedPosition: null }, () => ++checks <= 1);
    expect(win.ops).toEqual(['current_monitor', 'set_size 680x780']);
  });

  it('a failing operation ends the run', async () => {
    const win = fakeWindow({ monitor: monitor(1920, 1080, 1), failing: 'set_always_on_bottom' });
    await expect(runLayout(win, compact, { rememberedPosition: null }, always)).rejects.toBeDefined();
    expect(win.ops.at(-1)).toBe('set_always_on_bottom false');
  });
});
