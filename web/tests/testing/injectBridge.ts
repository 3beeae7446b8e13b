// Puts a bridge object where the desktop shell injects its own (window.__ZORVANE__), as a
// window of the program would have it; null takes it away, as in a plain browser.
import type { ShellBridge } from '../../src/lib/bridge';

export function injectBridge(bridge: ShellBridge | null): void {
  const holder = globalThis as { __ZORVANE__?: ShellBridge };
  if (bridge) holder.__ZORVANE__ = bridge;
  else delete holder.__ZORVANE__;
}
