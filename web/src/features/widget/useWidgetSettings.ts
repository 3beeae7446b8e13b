// The settings the widget's own menu changes: the window layer, dragging and the recommended
// position. Each change is saved merged into the settings held, and shown once saved.

import type { MutableRefObject } from 'react';
import { saveSettings } from '../../lib/commands';
import type { AppSettings, Dashboard } from '../../lib/types';

export interface WidgetSettingToggles {
  toggleWindowLayer: () => void;
  toggleDragging: () => void;
  toggleRecommendedPosition: () => void;
}

export function useWidgetSettings(
  dashboardRef: MutableRefObject<Dashboard | null>,
  setDashboard: (update: (held: Dashboard | null) => Dashboard | null) => void,
  onSaved: () => void,
  onFailed: (error: unknown) => void,
): WidgetSettingToggles {
  const save = (change: Partial<AppSettings>) => {
    const held = dashboardRef.current;
    if (!held) return;
    const merged: AppSettings = { ...held.settings, ...change };
    saveSettings(merged).then(
      () => {
        onSaved();
        setDashboard((current) => (current ? { ...current, settings: merged } : current));
      },
      onFailed,
    );
  };

  const toggleWindowLayer = () => {
    const layer = dashboardRef.current?.settings.windowLayer;
    save({ windowLayer: layer === 'top' ? 'bottom' : 'top' });
  };

  const toggleDragging = () => {
    const held = dashboardRef.current?.settings;
    if (held && held.allowDragging && !held.recommendedPosition) {
      save({ allowDragging: false });
    } else {
      save({ allowDragging: true, recommendedPosition: false });
    }
  };

  const toggleRecommendedPosition = () => {
    const held = dashboardRef.current?.settings;
    save({ recommendedPosition: !held?.recommendedPosition });
  };

  return { toggleWindowLayer, toggleDragging, toggleRecommendedPosition };
}
