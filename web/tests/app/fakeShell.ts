// A desktop shell for the window roots: records every command, window operation and sound
// it is sent, answers from a table the test can change, and emits the core's events.
import type { ShellBridge } from '../../src/lib/bridge';
import { sampleDashboard, sampleSettings } from '../../src/lib/samples';
import type { AppSettings, BridgeEvent, Dashboard, Monitor, Receipt } from '../../src/lib/types';

export interface Call {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

// An answer: a value, a function of the arguments, or an Error whose message is the core's
// error text.
type Answer = unknown | ((args: Record<string, unknown> | undefined) => unknown);

export function dashboardWith(settings: Partial<AppSettings> = {}, rest: Partial<Dashboard> = {}): Dashboard {
  const base = sampleDashboard(Date.parse('2026-03-02T10:00:00Z'));
  // Retro: the sounds go out under their plain names.
  return { ...base, importProgress: null, ...rest, settings: { ...sampleSettings, appearance: 'retro', ...settings } };
}

export function receipt(turnId: string): Receipt {
  return {
    turnId,
    sessionId: 's-1',
    startedAt: '2026-03-02T09:59:00Z',
    completedAt: '2026-03-02T10:00:00Z',
    projectPath: '/home/ana/zorvane',
    projectName: 'zorvane',
    model: 'gpt-5.1-codex',
    title: null,
    usage: {
      inputTokens: 10,
      cachedInputTokens: 0,
      cacheWriteInputTokens: 0,
      outputTokens: 5,
      reasoningOutputTokens: 0,
      totalTokens: 15,
    },
  };
}

export const screen1080: Monitor = {
  name: 'screen',
  scaleFactor: 1,
  position: { x: 0, y: 0 },
  size: { width: 1920, height: 1080 },
  workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
};

export function fakeShell(label: 'main' | 'workspace', dashboard: Dashboard = dashboardWith()) {
  const calls: Call[] = [];
  const handlers = new Map<string, Set<(e: BridgeEvent<unknown>) => void>>();
  const answers = new Map<string, Answer>([
    ['get_dashboard', dashboard],
    ['plugin:window|current_monitor', screen1080],
    ['plugin:window|outer_size', { width: 250, height: 270 }],
    ['plugin:window|outer_position', { x: 835, y: 405 }],
  ]);

  const bridge: ShellBridge = {
    label,
    invoke(cmd, args) {
      calls.push({ cmd, args });
      const answer = answers.get(cmd) ?? null;
      try {
        const value = typeof answer === 'function' ? (answer as (a: typeof args) => unknown)(args) : answer;
        return value instanceof Error ? Promise.reject(value.message) : Promise.resolve(value);
      } catch (e) {
        return Promise.reject(String(e));
      }
    },
    async listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return async () => {
        handlers.get(event)?.delete(handler);
      };
    },
  };

  return {
    bridge,
    calls,
    answer(cmd: string, value: Answer) {
      answers.set(cmd, value);
    },
    emit(event: string, payload: unknown) {
      for (const handler of handlers.get(event) ?? []) handler({ event, id: 1, payload });
    },
    listenerCount(event: string) {
      return handlers.get(event)?.size ?? 0;
    },
    // Command names in order, window operations and sounds left out.
    commands() {
      return calls.map((c) => c.cmd).filter((c) => !c.startsWith('plugin:') && c !== 'play_sound');
    },
    sounds() {
      return calls.filter((c) => c.cmd === 'play_sound').map((c) => c.args?.effect);
    },
    windowOps() {
      return calls
        .filter((c) => c.cmd.startsWith('plugin:window|'))
        .map((c) => {
          const op = c.cmd.slice('plugin:window|'.length);
          if (op === 'set_size') return `set_size ${c.args?.width}x${c.args?.height}`;
          if (op === 'set_position') return `set_position ${c.args?.x},${c.args?.y}`;
          if (op.startsWith('set_always')) return `${op} ${c.args?.value}`;
          return op;
        });
    },
    count(cmd: string) {
      return calls.filter((c) => c.cmd === cmd).length;
    },
  };
}

export type FakeShell = ReturnType<typeof fakeShell>;
