// The page's width factors come from the table the core sizes the window with.
import { describe, expect, it } from 'vitest';
import { stripWidthFactor } from '../../src/features/taskbar-monitor/layout';

describe('stripWidthFactor', () => {
  it.each([
    [false, { cpu: true, memory: true, disk: true, network: true }, 1.875],
    [true, { cpu: true, memory: true, disk: true, network: true }, 7.5],
    [true, { cpu: false, memory: false, disk: false, network: true }, 4.875],
    [true, { cpu: true, memory: false, disk: false, network: false }, 3],
    [true, { cpu: false, memory: false, disk: false, network: false }, 1.875],
  ])('performance %s, %o: %s', (enabled, metrics, factor) => {
    expect(stripWidthFactor(enabled, metrics)).toBe(factor);
  });
});
