// The press-and-hold confirm button: a pointer press (primary button or touch) or Space/Enter
// held for `durationMs` calls `onConfirm` once. Anything that ends the hold early (release,
// leaving the button, lost focus, the window or page going to the background) resets it.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { KeyboardEvent, PointerEvent, SyntheticEvent } from 'react';
import './HoldConfirmButton.css';

export const HOLD_TICK_MS = 50;

export interface HoldConfirmButtonProps {
  durationMs: number;
  label: string;
  onConfirm: () => void;
}

type HoldSource = 'pointer' | 'keyboard';

interface Hold {
  source: HoldSource | null;
  completed: boolean;
  startedAt: number;
  tick: ReturnType<typeof setInterval> | undefined;
  finish: ReturnType<typeof setTimeout> | undefined;
}

const isHoldKey = (key: string) => key === ' ' || key === 'Enter';

// Whole seconds left, rounded up; the milliseconds are rounded first so that a float just
// above a whole second does not count as one more.
export function holdSecondsLeft(progress: number, durationMs: number): number {
  return Math.ceil(Math.round((1 - progress) * durationMs) / 1000);
}

export function HoldConfirmButton({ durationMs, label, onConfirm }: HoldConfirmButtonProps) {
  const [progress, setProgress] = useState(0);
  const hold = useRef<Hold>({ source: null, completed: false, startedAt: 0, tick: undefined, finish: undefined });
  const confirmRef = useRef(onConfirm);
  useEffect(() => {
    confirmRef.current = onConfirm;
  }, [onConfirm]);

  const stopTimers = useCallback(() => {
    clearInterval(hold.current.tick);
    clearTimeout(hold.current.finish);
    hold.current.tick = undefined;
    hold.current.finish = undefined;
  }, []);

  const reset = useCallback(() => {
    stopTimers();
    hold.current.source = null;
    hold.current.completed = false;
    setProgress(0);
  }, [stopTimers]);

  const start = useCallback(
    (source: HoldSource) => {
      const h = hold.current;
      if (h.source !== null || h.completed) return;
      h.source = source;
      h.startedAt = Date.now();
      h.tick = setInterval(() => {
        setProgress(Math.min(1, (Date.now() - h.startedAt) / durationMs));
      }, HOLD_TICK_MS);
      h.finish = setTimeout(() => {
        stopTimers();
        h.completed = true;
        setProgress(1);
        confirmRef.current();
      }, durationMs);
    },
    [durationMs, stopTimers],
  );

  // The window losing focus or the page being hidden ends a hold; leaving the page stops it all.
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') reset();
    };
    window.addEventListener('blur', reset);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('blur', reset);
      document.removeEventListener('visibilitychange', onVisibility);
      stopTimers();
    };
  }, [reset, stopTimers]);

  const onPointerDown = (e: PointerEvent<HTMLButtonElement>) => {
    if (e.button !== 0 && e.pointerType !== 'touch') return;
    e.currentTarget.focus();
    start('pointer');
  };
  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (!isHoldKey(e.key)) return;
    e.preventDefault();
    if (!e.repeat) start('keyboard');
  };
  const onKeyUp = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (!isHoldKey(e.key)) return;
    e.preventDefault();
    reset();
  };
  const ignore = (e: SyntheticEvent) => e.preventDefault();

  const text = progress === 0 ? label : `继续按住… ${holdSecondsLeft(progress, durationMs)} 秒`;
  return (
    <button
      type="button"
      className="is-danger hold-confirm-button"
      aria-label={label}
      onPointerDown={onPointerDown}
      onPointerUp={reset}
      onPointerCancel={reset}
      onPointerLeave={reset}
      onLostPointerCapture={reset}
      onBlur={reset}
      onKeyDown={onKeyDown}
      onKeyUp={onKeyUp}
      onClick={ignore}
      onContextMenu={ignore}
    >
      <span className="hold-confirm-button__text">{text}</span>
      <progress className="hold-confirm-button__progress" aria-label="长按确认进度" max={1} value={progress} />
    </button>
  );
}
