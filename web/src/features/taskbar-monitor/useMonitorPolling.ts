// The strip's controller: polls get_monitor_data (every second while a performance metric is
// shown, else every five), at most one request at a time, re-armed after each completion;
// listens for the events that trigger a poll or mark the data failed; saves the window's
// position 400 ms after its last move.
import { useCallback, useEffect, useState } from 'react';
import { appWindow, inDesktopShell, type Unlisten } from '../../lib/bridge';
import { getMonitorData, saveMonitorPosition } from '../../lib/commands';
import {
  MONITOR_ORIENTATION_EVENT,
  MONITOR_WINDOW_ERROR_EVENT,
  SETTINGS_UPDATED_EVENT,
  USAGE_UPDATED_EVENT,
  listenToCore,
} from '../../lib/events';
import { metricsOrDefault } from '../../lib/format';
import type { MonitorData } from '../../lib/types';

export const monitorFastPollMs = 1000;
export const monitorSlowPollMs = 5000;
export const positionSaveDelayMs = 400;

function pollInterval(data: MonitorData): number {
  const m = metricsOrDefault(data.performanceMetrics);
  const anyMetric = m.cpu || m.memory || m.disk || m.network;
  return data.performanceMonitorEnabled !== false && anyMetric ? monitorFastPollMs : monitorSlowPollMs;
}

export interface MonitorPolling {
  data: MonitorData | undefined;
  failed: boolean;
  // A press on the strip: starts the window drag when dragging is allowed.
  onPointerDown(event: { button: number; preventDefault(): void }): void;
}

export function useMonitorPolling(): MonitorPolling {
  const [data, setData] = useState<MonitorData | undefined>(undefined);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    let cancelled = false;
    let inFlight = false;
    let interval = monitorSlowPollMs;
    let pollTimer: ReturnType<typeof setTimeout> | undefined;
    let saveTimer: ReturnType<typeof setTimeout> | undefined;

    const poll = async (): Promise<void> => {
      if (inFlight || cancelled) return;  // dropped, not queued
      inFlight = true;
      try {
        const answer = await getMonitorData();
        interval = pollInterval(answer);
        if (!cancelled) {
          setData(answer);
          setFailed(false);
        }
      } catch {
        if (!cancelled) setFailed(true);
      } finally {
        inFlight = false;
        if (!cancelled && inDesktopShell()) {
          clearTimeout(pollTimer);
          pollTimer = setTimeout(() => void poll(), interval);
        }
      }
    };
    void poll();
    if (!inDesktopShell()) {
      return () => {
        cancelled = true;
      };
    }

    const registration = Promise.all<Unlisten>([
      listenToCore(SETTINGS_UPDATED_EVENT, () => void poll()),
      listenToCore(USAGE_UPDATED_EVENT, () => void poll()),
      // The strip was placed or resized: its layout follows the answer's `vertical`.
      listenToCore(MONITOR_ORIENTATION_EVENT, () => void poll()),
      listenToCore(MONITOR_WINDOW_ERROR_EVENT, () => {
        if (!cancelled) setFailed(true);
      }),
      appWindow.onMoved((position) => {
        clearTimeout(saveTimer);
        saveTimer = setTimeout(() => {
          saveMonitorPosition(position.x, position.y).catch(() => {
            if (!cancelled) setFailed(true);
          });
        }, positionSaveDelayMs);
      }),
    ]);
    return () => {
      cancelled = true;
      clearTimeout(pollTimer);
      clearTimeout(saveTimer);
      void registration.then((unlisteners) => unlisteners.forEach((unlisten) => unlisten()));
    };
  }, []);

  const allowDragging = data?.allowDragging === true;
  const onPointerDown = useCallback(
    (event: { button: number; preventDefault(): void }) => {
      if (!inDesktopShell() || !allowDragging || event.button !== 0) return;
      event.preventDefault();
      appWindow.startDragging().catch(() => setFailed(true));
    },
    [allowDragging],
  );

  return { data, failed, onPointerDown };
}
