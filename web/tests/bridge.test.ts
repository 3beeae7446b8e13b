import { afterEach, describe, expect, it } from 'vitest';
import {
  CLOSE_REQUESTED_EVENT,
  appWindow,
  currentWindowLabel,
  listen,
  type ShellBridge,
} from '../src/lib/bridge';
import type { BridgeEvent } from '../src/lib/types';
import { injectBridge } from './testing/injectBridge';

function fakeBridge(label = 'workspace') {
  const sent: Array<[string, unknown]> = [];
  const handlers = new Map<string, (e: BridgeEvent<unknown>) => void>();
  const bridge: ShellBridge = {
    label,
    async invoke(cmd, args) {
      sent.push([cmd, args]);
      return null;
    },
    async listen(event, handler) {
      handlers.set(event, handler);
      return async () => {
        handlers.delete(event);
      };
    },
  };
  const fire = (event: string, payload: unknown) => handlers.get(event)?.({ event, id: 1, payload });
  return { bridge, sent, handlers, fire };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('window operations', () => {
  afterEach(() => injectBridge(null));

  it('send the framework operation with its arguments', async () => {
    const { bridge, sent } = fakeBridge();
    injectBridge(bridge);
    await appWindow.setSize(250, 270);
    await appWindow.setPosition(-8, 1040);
    await appWindow.setAlwaysOnTop(true);
    await appWindow.setAlwaysOnBottom(false);
    await appWindow.center();
    await appWindow.currentMonitor();
    expect(sent).toEqual([
      ['plugin:window|set_size', { width: 250, height: 270 }],
      ['plugin:window|set_position', { x: -8, y: 1040 }],
      ['plugin:window|set_always_on_top', { value: true }],
      ['plugin:window|set_always_on_bottom', { value: false }],
      ['plugin:window|center', undefined],
      ['plugin:window|current_monitor', undefined],
    ]);
    expect(currentWindowLabel()).toBe('workspace');
  });

  it('a close request goes on unless a handler prevents it', async () => {
    const { bridge, sent, fire } = fakeBridge();
    injectBridge(bridge);
    let prevent = true;
    await appWindow.onCloseRequested((e) => {
      if (prevent) e.preventDefault();
    });
    fire(CLOSE_REQUESTED_EVENT, null);
    await settle();
    expect(sent).toEqual([]);
    prevent = false;
    fire(CLOSE_REQUESTED_EVENT, null);
    await settle();
    expect(sent).toEqual([['plugin:window|destroy', undefined]]);
  });

  it('resolve empty and listen to nothing outside the shell', async () => {
    injectBridge(null);
    await expect(appWindow.outerPosition()).resolves.toBeNull();
    const unlisten = await listen('settings-updated', () => {});
    expect(typeof unlisten).toBe('function');
    expect(currentWindowLabel()).toBe('main');
  });
});
