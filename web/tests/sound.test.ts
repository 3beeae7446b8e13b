import { describe, expect, it } from 'vitest';
import { createSoundGuard, soundEffectName } from '../src/lib/sound';

function harness() {
  let clock = 0;
  const sent: string[] = [];
  const play = createSoundGuard({
    now: () => clock,
    send: async (effect) => {
      sent.push(effect);
      if (effect.includes('notification-error')) throw 'boom';
    },
  });
  return {
    sent,
    play,
    at(ms: number) {
      clock = ms;
    },
  };
}

const on = (appearance = 'retro') => ({ soundEnabled: true, appearance });

describe('soundEffectName', () => {
  it.each([
    ['paper-tear', 'modern', 'modern-paper-tear'],
    ['paper-tear', 'liquid', 'liquid-paper-tear'],
    ['paper-tear', 'retro', 'paper-tear'],
    ['paper-tear', 'Modern', 'paper-tear'],
    ['page-open', '', 'page-open'],
  ])('%s in %s is %s', (base, appearance, name) => {
    expect(soundEffectName(base, appearance)).toBe(name);
  });
});

describe('the 120 ms guard', () => {
  // [time, base, appearance, enabled] -> whether it reaches the core
  const table: Array<[string, Array<[number, string, string, boolean]>, string[]]> = [
    ['a repeat 100 ms later is dropped', [[0, 'paper-tear', 'retro', true], [100, 'paper-tear', 'retro', true]], ['paper-tear']],
    ['a repeat 120 ms later passes', [[0, 'paper-tear', 'retro', true], [120, 'paper-tear', 'retro', true]], ['paper-tear', 'paper-tear']],
    ['different names never block each other', [[0, 'paper-tear', 'retro', true], [10, 'receipt-ready', 'retro', true]], ['paper-tear', 'receipt-ready']],
    ['the guard is per base name across appearances', [[0, 'print-start', 'retro', true], [50, 'print-start', 'modern', true]], ['print-start']],
    ['a dropped request does not move the window', [[0, 'task-start', 'retro', true], [100, 'task-start', 'retro', true], [130, 'task-start', 'retro', true]], ['task-start', 'task-start']],
    ['sounds off send and record nothing', [[0, 'page-open', 'modern', false], [10, 'page-open', 'modern', true]], ['modern-page-open']],
  ];
  it.each(table)('%s', async (_name, steps, expected) => {
    const h = harness();
    for (const [time, base, appearance, enabled] of steps) {
      h.at(time);
      await h.play(base, { soundEnabled: enabled, appearance });
    }
    expect(h.sent).toEqual(expected);
  });

  it('never rejects', async () => {
    const h = harness();
    await expect(h.play('notification-error', on())).resolves.toBeUndefined();
    expect(h.sent).toEqual(['notification-error']);
  });
});
