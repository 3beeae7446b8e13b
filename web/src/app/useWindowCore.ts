// What the `main` and `workspace` windows both hold: the dashboard and its loads, the import
// job, the runtime message, the window's sounds, and what both do with the core's events. The
// keeping of it (the minute refresh, the autostart sync, the appearance) is `useWindowUpkeep`,
// called after the window's own hooks.

import { useEffect, useState } from 'react';
import { setAppearance } from '../lib/appearance';
import type { SoundBase } from '../lib/sound';
import type { AppSettings, Dashboard, ImportProgress, TaskActivity } from '../lib/types';
import type { WindowRole } from './entry';
import type { CoreEventHandlers } from './useCoreEvents';
import { useAutostartSync } from './useAutostartSync';
import { useDashboardRefresh } from './useDashboardRefresh';
import { useDismissibleMessage } from './useDismissibleMessage';
import { useHeldDashboard, type HeldDashboard } from './useHeldDashboard';
import { useImportJob, type ImportJob } from './useImportJob';
import { useWindowSounds } from './useWindowSounds';

export interface WindowCore extends HeldDashboard {
  jobs: ImportJob;
  settings: AppSettings | null;
  appearance: string;
  onboardingComplete: boolean;
  sourceError: string;
  setSourceError: (text: string) => void;
  setWidgetError: (text: string) => void;
  // The runtime message: the source error, else the dashboard's, else the widget's.
  messageText: string;
  message: ReturnType<typeof useDismissibleMessage>;
  play: (base: SoundBase) => Promise<void>;
  // What both windows do with the core's events.
  shared: Pick<
    CoreEventHandlers,
    'onImportProgress' | 'onSourceError' | 'onSettingsUpdated' | 'onPricingUpdated'
  > & {
    onTaskActivity: (activity: TaskActivity) => void;
  };
}

export function useWindowCore(role: WindowRole): WindowCore {
  const jobs = useImportJob(role);
  const held = useHeldDashboard(jobs.setImportJob);
  const { setDashboard, loadDashboard } = held;
  const settings = held.dashboard?.settings ?? null;

  const [sourceError, setSourceError] = useState('');
  const [widgetError, setWidgetError] = useState('');
  const messageText = sourceError || held.dashboardError || widgetError;
  const message = useDismissibleMessage(messageText);
  const play = useWindowSounds(settings);

  const adopt = (change: (held: Dashboard) => Dashboard) =>
    setDashboard((current) => (current ? change(current) : current));

  return {
    ...held,
    jobs,
    settings,
    appearance: settings?.appearance ?? 'modern',
    onboardingComplete: settings?.onboardingComplete ?? false,
    sourceError,
    setSourceError,
    setWidgetError,
    messageText,
    message,
    play,
    shared: {
      onImportProgress: (job: ImportProgress) => {
        jobs.receive(job, play);
        if (job.status !== 'running') void loadDashboard();
      },
      onSourceError: setSourceError,
      onTaskActivity: (activity) => adopt((d) => ({ ...d, activeTaskCount: activity.activeTaskCount })),
      onSettingsUpdated: (updated) => adopt((d) => ({ ...d, settings: updated })),
      onPricingUpdated: () => void loadDashboard(),
    },
  };
}

export function useWindowUpkeep(core: WindowCore): void {
  const { dashboard, onboardingComplete, loadDashboard, settings, alive, setWidgetError, appearance } = core;
  useDashboardRefresh(dashboard !== null, onboardingComplete, loadDashboard);
  useAutostartSync(onboardingComplete, settings?.autostart ?? null, alive, setWidgetError);
  useEffect(() => {
    setAppearance(document.documentElement, appearance);
  }, [appearance]);
}
