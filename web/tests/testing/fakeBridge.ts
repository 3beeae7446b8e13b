// A desktop shell for page tests: records every command it is sent, answers each from a
// function the test sets (a value, a promise, or a thrown error text), and emits core events.
import type { ShellBridge } from '../../src/lib/bridge';
import { injectBridge } from './injectBridge';
import type { BridgeEvent } from '../../src/lib/types';

type Args = Record<string, unknown> | undefined;
type Answer = (args: Args) => unknown;

export interface FakeBridge {
  calls: { cmd: string; args: Args }[];
  // Command names in the order they were sent, the window and sound operations left out
  // unless asked for.
  sent(options?: { all?: boolean }): string[];
  answer(cmd: string, answer: Answer): void;
  fail(cmd: string, text: string): void;
  emit(event: string, payload: unknown): void;
}

export function installFakeBridge(label = 'workspace'): FakeBridge {
  const calls: FakeBridge['calls'] = [];
  const answers = new Map<string, Answer>();
  const handlers = new Map<string, Set<(e: BridgeEvent<unknown>) => void>>();
  const bridge: ShellBridge = {
    label,
    async invoke(cmd, args) {
      calls.push({ cmd, args });
      const answer = answers.get(cmd);
      return answer ? answer(args) : null;
    },
    async listen(event, handler) {
      let set = handlers.get(event);
      if (!set) handlers.set(event, (set = new Set()));
      set.add(handler);
      return async () => {
        set.delete(handler);
      };
    },
  };
  injectBridge(bridge);
  let id = 0;
  return {
    calls,
    sent: ({ all = false } = {}) =>
      calls
        .map((c) => c.cmd)
        .filter((cmd) => all || !(cmd.startsWith('plugin:') || cmd === 'play_sound')),
    answer: (cmd, answer) => answers.set(cmd, answer),
    fail: (cmd, text) =>
      answers.set(cmd, () => {
        throw text;
      }),
    emit: (event, payload) => handlers.get(event)?.forEach((h) => h({ event, id: ++id, payload })),
  };
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
