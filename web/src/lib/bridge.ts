// The page's only road to the desktop shell: the bridge object the shell injects before any
// page script runs (window.__ZORVANE__), the core's events and the window operations. In a
// plain browser the entry puts a stand-in in the shell's place (the sample shell), so nothing
// past this file knows which of the two it talks to.

import {
  CLOSE_REQUESTED_EVENT,
  MOVED_EVENT,
  type WindowEventPayloads,
  type WindowOperation,
  type WindowOperationArgs,
  type WindowOperationReplies,
} from './generated/window';
import type { BridgeEvent, PhysicalPosition } from './types';

export interface ShellBridge {
  readonly label: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent<unknown>) => void): Promise<() => Promise<void>>;
}

// The window's own events (registered on this window only), from the bridge's table.
export { CLOSE_REQUESTED_EVENT, MOVED_EVENT, type WindowEventPayloads };

let standIn: ShellBridge | null = null;

// The entry names the bridge to use when no shell has injected its own; null forgets it.
export function standInForShell(bridge: ShellBridge | null): void {
  standIn = bridge;
}

// The shell injects its object before any page script runs, so it is there from the first
// call on; it is looked up at each call rather than kept.
function shell(): ShellBridge | null {
  const holder = globalThis as { __ZORVANE__?: ShellBridge };
  return holder.__ZORVANE__ ?? standIn;
}

// The label of this page's window; "main" without a bridge.
export function currentWindowLabel(): string {
  return shell()?.label ?? 'main';
}

export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = shell();
  if (!bridge) return Promise.reject('not in the desktop shell');
  return bridge.invoke(cmd, args) as Promise<T>;
}

export type Unlisten = () => void;

// Listens to an app-wide event of the core; resolves with the function that removes it.
export async function listen<T>(
  event: string,
  handler: (event: BridgeEvent<T>) => void,
): Promise<Unlisten> {
  const bridge = shell();
  if (!bridge) return () => {};
  const remove = await bridge.listen(event, handler as (event: BridgeEvent<unknown>) => void);
  return () => {
    void remove();
  };
}

// The operation's name, argument object and answer are the bridge table's (./generated/window).
async function windowOp<O extends WindowOperation>(
  op: O,
  ...args: WindowOperationArgs[O] extends undefined ? [] : [WindowOperationArgs[O]]
): Promise<WindowOperationReplies[O] | null> {
  const bridge = shell();
  if (!bridge) return null;
  return (await bridge.invoke('plugin:window|' + op, args[0])) as WindowOperationReplies[O];
}

export const appWindow = {
  setSize: (width: number, height: number) => windowOp('set_size', { width, height }),
  setPosition: (x: number, y: number) => windowOp('set_position', { x, y }),
  center: () => windowOp('center'),
  setAlwaysOnTop: (value: boolean) => windowOp('set_always_on_top', { value }),
  setAlwaysOnBottom: (value: boolean) => windowOp('set_always_on_bottom', { value }),
  outerSize: () => windowOp('outer_size'),
  outerPosition: () => windowOp('outer_position'),
  minimize: () => windowOp('minimize'),
  close: () => windowOp('close'),
  startDragging: () => windowOp('start_dragging'),
  currentMonitor: () => windowOp('current_monitor'),

  // The window was moved; the payload is its outer position in physical pixels.
  onMoved(handler: (position: PhysicalPosition) => void): Promise<Unlisten> {
    return listen<WindowEventPayloads[typeof MOVED_EVENT]>(MOVED_EVENT, (e) => handler(e.payload));
  },

  // The user asked to close the window. Unless a handler calls preventDefault(), the close
  // goes on by asking the shell to destroy the window.
  onCloseRequested(
    handler: (event: { preventDefault(): void }) => void | Promise<void>,
  ): Promise<Unlisten> {
    return listen<WindowEventPayloads[typeof CLOSE_REQUESTED_EVENT]>(CLOSE_REQUESTED_EVENT, async () => {
      let prevented = false;
      await handler({
        preventDefault() {
          prevented = true;
        },
      });
      const bridge = shell();
      if (!prevented && bridge) {
        await bridge.invoke('plugin:window|destroy').catch(() => {});
      }
    });
  },
};
