// The strip's controller: polls get_monitor_data (every second while a performance metric is
// shown, else every five), at most one request at a time, re-armed after each completion;
// listens for the events that trigger a poll or mark the data failed; saves the window's
// position 400 ms after its last move. Each answer goes to the feed; the view renders again
// only when an answer's shape differs from the last one's (answerFeed.ts), or when the sample
// turns stale (or fresh) between answers, judged by a timer set for that very moment.
import { useCallback, useEffect, useRef, useState } from 'react';
import { appWindow, type Unlisten } from '../../lib/bridge';
import { getMonitorData, saveMonitorPosition } from '../../lib/commands';
import {
  MONITOR_ORIENTATION_EVENT,
  MONITOR_WINDOW_ERROR_EVENT,
  SETTINGS_UPDATED_EVENT,
  USAGE_UPDATED_EVENT,
  listenToCore,
} from '../../lib/events';
import { metricsOrDefault, msUntilFreshnessChanges } from '../../lib/format';
import type { MonitorData } from '../../lib/types';
import { AnswerFeed, answerShape, type AnswerShape } from './answerFeed';

export const monitorFastPollMs = 1000;
export const monitorSlowPollMs = 5000;
export const positionSaveDelayMs = 400;

function pollInterval(data: MonitorData): number {
  const m = metricsOrDefault(data.performanceMetrics);
  const anyMetric = m.cpu || m.memory || m.disk || m.network;
  return data.performanceMonitorEnabled !== false && anyMetric ? monitorFastPollMs : monitorSlowPollMs;
}

export interface MonitorPolling {
  // The latest answer when the view last had to render.
  data: MonitorData | undefined;
  // Every answer, as it arrives.
  feed: AnswerFeed;
  // The performance sample of `data` was fresh when the view last had to render.
  fresh: boolean;
  failed: boolean;
  // A press on the strip: starts the window drag when dragging is allowed.
  onPointerDown(event: { button: number; preventDefault(): void }): void;
}

export function useMonitorPolling(): MonitorPolling {
  const [feed] = useState(() => new AnswerFeed());
  const [shape, setShape] = useState<AnswerShape | undefined>(undefined);
  const [failed, setFailed] = useState(false);
  // What the view shows: an answer of the same shape, or a second failure, renders nothing.
  const shown = useRef<{ shape?: AnswerShape; failed: boolean }>({ failed: false });
  const showShape = useCallback((next: AnswerShape) => {
    if (shown.current.shape?.key === next.key) return;
    shown.current.shape = next;
    setShape(next);
  }, []);
  const showFailed = useCallback((value: boolean) => {
    if (shown.current.failed === value) return;
    shown.current.failed = value;
    setFailed(value);
  }, []);

  useEffect(() => {
    let cancelled = false;
    let inFlight = false;
    let interval = monitorSlowPollMs;
    let pollTimer: ReturnType<typeof setTimeout> | undefined;
    let saveTimer: ReturnType<typeof setTimeout> | undefined;
    let freshnessTimer: ReturnType<typeof setTimeout> | undefined;

    // An ageing sample turns stale without a new answer. A timer for the moment its freshness
    // changes, set again with each answer, wakes the page only when a new sample is late: a
    // clock ticking each second would wake it once more a second at rest.
    const armFreshnessTimer = (now: number): void => {
      clearTimeout(freshnessTimer);
      const wait = msUntilFreshnessChanges(feed.latest?.performance, now);
      if (wait !== null) freshnessTimer = setTimeout(freshnessChanged, wait);
    };
    const freshnessChanged = (): void => {
      const latest = feed.latest;
      if (!latest || cancelled) return;
      const now = Date.now();
      showShape(answerShape(latest, now));
      armFreshnessTimer(now);
    };

    const poll = async (): Promise<void> => {
      if (inFlight || cancelled) return;  // dropped, not queued
      inFlight = true;
      try {
        const answer = await getMonitorData();
        interval = pollInterval(answer);
        if (!cancelled) {
          const now = Date.now();
          feed.publish(answer);
          showShape(answerShape(answer, now));
          armFreshnessTimer(now);
          showFailed(false);
        }
      } catch {
        if (!cancelled) showFailed(true);
      } finally {
        inFlight = false;
        if (!cancelled) {
          clearTimeout(pollTimer);
          pollTimer = setTimeout(() => void poll(), interval);
        }
      }
    };
    void poll();

    const registration = Promise.all<Unlisten>([
      listenToCore(SETTINGS_UPDATED_EVENT, () => void poll()),
      listenToCore(USAGE_UPDATED_EVENT, () => void poll()),
      // The strip was placed or resized: its layout follows the answer's `vertical`.
      listenToCore(MONITOR_ORIENTATION_EVENT, () => void poll()),
      listenToCore(MONITOR_WINDOW_ERROR_EVENT, () => {
        if (!cancelled) showFailed(true);
      }),
      appWindow.onMoved((position) => {
        clearTimeout(saveTimer);
        saveTimer = setTimeout(() => {
          saveMonitorPosition(position.x, position.y).catch(() => {
            if (!cancelled) showFailed(true);
          });
        }, positionSaveDelayMs);
      }),
    ]);
    return () => {
      cancelled = true;
      clearTimeout(freshnessTimer);
      clearTimeout(pollTimer);
      clearTimeout(saveTimer);
      void registration.then((unlisteners) => unlisteners.forEach((unlisten) => unlisten()));
    };
  }, [feed, showShape, showFailed]);

  const data = feed.latest;
  const allowDragging = data?.allowDragging === true;
  const onPointerDown = useCallback(
    (event: { button: number; preventDefault(): void }) => {
      if (!allowDragging || event.button !== 0) return;
      event.preventDefault();
      appWindow.startDragging().catch(() => showFailed(true));
    },
    [allowDragging, showFailed],
  );

  return { data, feed, fresh: shape?.fresh ?? false, failed, onPointerDown };
}
