// The dashboard a window holds: loaded at start and whenever asked, changed in place by events.
// The ref is a copy for event handlers, which must never see a value captured at registration.

import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import { getDashboard } from '../lib/commands';
import type { Dashboard, ImportProgress } from '../lib/types';
import { errorText } from './errorText';

export interface HeldDashboard {
  dashboard: Dashboard | null;
  dashboardRef: MutableRefObject<Dashboard | null>;
  setDashboard: (update: (held: Dashboard | null) => Dashboard | null) => void;
  dashboardError: string;
  loadDashboard: () => Promise<void>;
  // False once the view is gone: late answers and failures are then dropped.
  alive: MutableRefObject<boolean>;
}

// `onImportProgress` receives the import job a loaded dashboard reports.
export function useHeldDashboard(onImportProgress: (job: ImportProgress) => void): HeldDashboard {
  const [dashboard, setDashboardState] = useState<Dashboard | null>(null);
  const [dashboardError, setDashboardError] = useState('');
  const dashboardRef = useRef<Dashboard | null>(null);
  const alive = useRef(true);

  const setDashboard = useCallback((update: (held: Dashboard | null) => Dashboard | null) => {
    setDashboardState((held) => {
      const next = update(held);
      dashboardRef.current = next;
      return next;
    });
  }, []);

  // Loads may overlap; each answer is applied when it arrives.
  const loadDashboard = useCallback(
    (): Promise<void> =>
      getDashboard().then(
        (answer) => {
          if (!alive.current) return;
          setDashboard(() => answer);
          if (answer.importProgress) onImportProgress(answer.importProgress);
          setDashboardError(answer.usageError ?? '');
        },
        (error: unknown) => {
          if (alive.current) setDashboardError('无法读取账本：' + errorText(error));
        },
      ),
    [setDashboard, onImportProgress],
  );

  // The first load, once the view is there.
  useEffect(() => {
    alive.current = true;
    void loadDashboard();
    return () => {
      alive.current = false;
    };
  }, [loadDashboard]);

  return { dashboard, dashboardRef, setDashboard, dashboardError, loadDashboard, alive };
}
