// The sample shell that stands in for the desktop shell in a plain browser: which window an
// address is, the workspace opened and closed by address, the one receipt it announces, and
// the bridge that an injected shell takes over from it.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { appWindow, currentWindowLabel, listen, type ShellBridge } from '../src/lib/bridge';
import * as commands from '../src/lib/commands';
import { RECEIPT_CREATED_EVENT } from '../src/lib/events';
import type { BridgeEvent } from '../src/lib/types';
import { injectBridge, standInSampleShell } from './testing/injectBridge';

afterEach(() => {
  injectBridge(null);
  vi.useRealTimers();
});

describe('the window of a page address', () => {
  it.each([
    ['', 'main'],
    ['?view=ledger', 'workspace'],
    ['?view=settings', 'workspace'],
    ['?view=Settings', 'main'],
    ['?view=compact', 'main'],
    ['?view=taskbar-monitor', 'taskbar-monitor'],
  ])('%j is the %s window', (search, label) => {
    standInSampleShell(search);
    expect(currentWindowLabel()).toBe(label);
  });
});

describe('the sample shell', () => {
  it('opens the workspace at its address and closes it back to the widget', async () => {
    const shown = standInSampleShell();
    await commands.openWorkspace('settings');
    await commands.openWorkspace('ledger');
    await commands.closeWorkspace();
    expect(shown).toEqual(['?view=settings', '?view=ledger', '']);
  });

  it('answers sounds, saves and window operations with nothing', async () => {
    const shown = standInSampleShell();
    await expect(commands.sendSoundEffect('modern-print-start')).resolves.toBeUndefined();
    await expect(commands.syncAutostart(true)).resolves.toBeUndefined();
    await expect(appWindow.setSize(250, 270)).resolves.toBeNull();
    await expect(appWindow.currentMonitor()).resolves.toBeNull();
    await expect(appWindow.outerPosition()).resolves.toBeNull();
    expect(shown).toEqual([]);
  });

  it('announces one sample receipt, once the page listens, to the listeners still there', async () => {
    vi.useFakeTimers();
    standInSampleShell();
    const heard: string[] = [];
    const hear = (who: string) => (e: BridgeEvent<{ turnId: string }>) => heard.push(`${who} ${e.payload.turnId}`);
    const dropped = await listen(RECEIPT_CREATED_EVENT, hear('dropped'));
    await listen(RECEIPT_CREATED_EVENT, hear('kept'));
    await listen('task-activity', hear('other'));
    dropped();
    expect(heard).toEqual([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(heard).toEqual(['kept demo-turn']);
    await listen(RECEIPT_CREATED_EVENT, hear('late'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(heard).toEqual(['kept demo-turn']);
  });

  it('gives way to the bridge a window of the program injects', async () => {
    standInSampleShell();
    const sent: string[] = [];
    const injected: ShellBridge = {
      label: 'workspace',
      invoke: async (cmd) => {
        sent.push(cmd);
        return 'from the shell';
      },
      listen: async () => async () => {},
    };
    injectBridge(injected);
    expect(currentWindowLabel()).toBe('workspace');
    await expect(commands.getAppVersion()).resolves.toBe('from the shell');
    expect(sent).toEqual(['plugin:app|version']);
  });
});
