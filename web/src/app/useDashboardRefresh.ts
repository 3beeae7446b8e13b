// The dashboard is loaded again every minute once onboarding is done; before the first
// dashboard arrives, the boot screen asks again more often.

import { useEffect } from 'react';

export const DASHBOARD_REFRESH_MS = 60_000;
// While no dashboard is held, the boot screen asks again this often.
export const BOOT_RETRY_MS = 5_000;

export function useDashboardRefresh(
  hasDashboard: boolean,
  onboardingComplete: boolean,
  loadDashboard: () => Promise<void>,
): void {
  useEffect(() => {
    if (!hasDashboard) {
      const retry = setInterval(() => void loadDashboard(), BOOT_RETRY_MS);
      return () => clearInterval(retry);
    }
    if (!onboardingComplete) return;
    const refresh = setInterval(() => void loadDashboard(), DASHBOARD_REFRESH_MS);
    return () => clearInterval(refresh);
  }, [hasDashboard, onboardingComplete, loadDashboard]);
}
