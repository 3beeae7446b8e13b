// The window's sounds follow the settings of the last drawing; before any settings are held,
// the window stays quiet.

import { useCallback, useLayoutEffect, useRef } from 'react';
import { playSound, type SoundBase, type SoundSettings } from '../lib/sound';
import type { AppSettings } from '../lib/types';

const QUIET_SOUNDS: SoundSettings = { soundEnabled: false, appearance: 'modern' };

export function useWindowSounds(settings: AppSettings | null): (base: SoundBase) => Promise<void> {
  const soundSettings = useRef<SoundSettings>(QUIET_SOUNDS);
  useLayoutEffect(() => {
    soundSettings.current = settings ?? QUIET_SOUNDS;
  });
  return useCallback((base: SoundBase) => playSound(base, soundSettings.current), []);
}
