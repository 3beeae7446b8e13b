// Puts a bridge object where the desktop shell injects its own (window.__ZORVANE__), as a
// window of the program would have it; null takes it away, and the entry's stand-in with it.
// `standInSampleShell` puts the sample shell in its place, as the entry does in a plain browser.
import { standInForShell, type ShellBridge } from '../../src/lib/bridge';
import { sampleShell } from '../../src/lib/sampleShell';

export function injectBridge(bridge: ShellBridge | null): void {
  const holder = globalThis as { __ZORVANE__?: ShellBridge };
  if (bridge) holder.__ZORVANE__ = bridge;
  else {
    delete holder.__ZORVANE__;
    standInForShell(null);
  }
}

// The sample shell of a browser page at the query `search`; returns the queries it has asked
// the page to show, in order.
export function standInSampleShell(search = ''): string[] {
  injectBridge(null);
  const shown: string[] = [];
  standInForShell(sampleShell({ search, show: (next) => shown.push(next) }));
  return shown;
}
