// The register's shake after a Codex task starts: on the next display frame for 3 s. Dropping
// the flag for one frame first restarts the shake when tasks start in quick succession.

import { useCallback, useEffect, useRef, useState } from 'react';
import { receiptTimings } from './receiptTimings';

export interface TaskShake {
  isTaskStarting: boolean;
  start: () => void;
  stop: () => void;
}

export function useTaskShake(): TaskShake {
  const [isTaskStarting, setIsTaskStarting] = useState(false);
  const frame = useRef<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancel = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    if (timer.current !== null) clearTimeout(timer.current);
    frame.current = null;
    timer.current = null;
  }, []);

  const stop = useCallback(() => {
    cancel();
    setIsTaskStarting(false);
  }, [cancel]);

  const start = useCallback(() => {
    stop();
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      setIsTaskStarting(true);
      timer.current = setTimeout(() => {
        timer.current = null;
        setIsTaskStarting(false);
      }, receiptTimings.taskStartMs);
    });
  }, [stop]);

  useEffect(() => cancel, [cancel]);

  return { isTaskStarting, start, stop };
}
