// The logon start entry follows the settings once onboarding is done: synced once per change of
// the setting or of onboarding, never again for the same values.

import { useEffect, useRef, type MutableRefObject } from 'react';
import { syncAutostart } from '../lib/commands';
import { errorText } from './errorText';

export function useAutostartSync(
  onboardingComplete: boolean,
  autostart: boolean | null,
  // While the view is there, a failed sync is shown through `setError`.
  alive: MutableRefObject<boolean>,
  setError: (text: string) => void,
): void {
  const synced = useRef<string | null>(null);
  useEffect(() => {
    if (autostart === null) return;
    const key = `${onboardingComplete}:${autostart}`;
    if (key === synced.current) return;
    synced.current = key;
    if (!onboardingComplete) return;
    syncAutostart(autostart).catch((error) => {
      if (alive.current) setError('无法同步开机自启：' + errorText(error));
    });
  }, [onboardingComplete, autostart, alive, setError]);
}
