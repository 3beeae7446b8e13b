// The sound wrapper: a base name becomes the appearance's effect name, and a repeat of the same
// base name within 120 ms on the page's monotonic clock is dropped before it reaches the core.

import { sendSoundEffect } from './commands';

export const SOUND_REPEAT_GUARD_MS = 120;

export type SoundBase =
  | 'print-start'
  | 'receipt-ready'
  | 'paper-tear'
  | 'task-start'
  | 'task-aborted'
  | 'import-cancelled'
  | 'notification-error'
  | 'page-open'
  | 'page-close'
  | 'settings-saved';

export interface SoundSettings {
  soundEnabled: boolean;
  appearance: string;
}

export function soundEffectName(base: string, appearance: string): string {
  if (appearance === 'modern') return 'modern-' + base;
  if (appearance === 'liquid') return 'liquid-' + base;
  return base;
}

export interface SoundGuardDeps {
  now: () => number;
  send: (effect: string) => Promise<unknown>;
}

// One guard per window; its map is never cleared.
export function createSoundGuard(deps: SoundGuardDeps) {
  const lastSent = new Map<string, number>();
  return async function play(base: string, settings: SoundSettings): Promise<void> {
    if (!settings.soundEnabled) return;
    const now = deps.now();
    const last = lastSent.get(base);
    if (last !== undefined && now - last < SOUND_REPEAT_GUARD_MS) return;
    lastSent.set(base, now);
    try {
      await deps.send(soundEffectName(base, settings.appearance));
    } catch {
      // A sound that fails to play is not the page's concern.
    }
  };
}

export const playSound = createSoundGuard({
  now: () => performance.now(),
  send: sendSoundEffect,
});
