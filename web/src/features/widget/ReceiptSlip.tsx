// The paper slip the register prints for the receipt at the head of the queue. It keeps only its
// own tear state; the queue, the sounds and when to print belong to the main window's root, which
// it reaches through three callbacks. The parent creates a new slip for every new head (keyed by
// turn id), so every timer here counts from the moment this receipt's slip is shown.
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { ReceiptPaper } from '../../components/ReceiptPaper';
import type { Receipt } from '../../lib/types';
import { prefersReducedMotion } from './reducedMotion';
import { autoTearMs, receiptTimings } from './receiptTimings';
import './receipt.css';

export interface ReceiptSlipProps {
  receipt: Receipt;
  // How many receipts wait behind this one.
  queued: number;
  // The tear animation has ended: the parent takes this receipt off the queue.
  onTear: () => void;
  // The print animation has ended.
  onPrinted?: () => void;
  // The tear has begun.
  onTearStart?: () => void;
  // A newer receipt asks this one to go.
  tearRequested?: boolean;
}

const NUMBER_DIGITS = 8;

export function receiptNumber(turnId: string): string {
  return 'NO. ' + turnId.slice(-NUMBER_DIGITS).toUpperCase();
}

export function tearNote(queued: number): string {
  return queued > 0 ? `还有 ${queued} 张` : '20 秒后自动撕下';
}

// The latest value of a callback for timers started before it changed: a parent that passes
// new functions on every render neither restarts nor postpones the slip's timers.
function useLatest<T>(value: T) {
  const ref = useRef(value);
  useEffect(() => {
    ref.current = value;
  });
  return ref;
}

export function ReceiptSlip({
  receipt,
  queued,
  onTear,
  onPrinted,
  onTearStart,
  tearRequested = false,
}: ReceiptSlipProps) {
  const [tearing, setTearing] = useState(false);
  const tearStarted = useRef(false);
  const tearTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onTearRef = useLatest(onTear);
  const onPrintedRef = useLatest(onPrinted);
  const onTearStartRef = useLatest(onTearStart);

  // The one tear procedure of the button, the request and the auto-tear: it runs once, and
  // its timer starts with it.
  const startTear = useCallback(() => {
    if (tearStarted.current) return;
    tearStarted.current = true;
    setTearing(true);
    onTearStartRef.current?.();
    tearTimer.current = setTimeout(
      () => {
        tearTimer.current = null;
        onTearRef.current();
      },
      prefersReducedMotion() ? 0 : receiptTimings.receiptTearMs,
    );
  }, [onTearRef, onTearStartRef]);

  // A slip that goes away during its tear never calls onTear. React's development check that
  // mounts a slip twice lands here too; the tear then starts again on the second mount.
  useEffect(
    () => () => {
      if (tearTimer.current === null) return;
      clearTimeout(tearTimer.current);
      tearTimer.current = null;
      tearStarted.current = false;
    },
    [],
  );

  const { turnId } = receipt;

  useEffect(() => {
    const timer = setTimeout(
      () => onPrintedRef.current?.(),
      prefersReducedMotion() ? 0 : receiptTimings.receiptPrintMs,
    );
    return () => clearTimeout(timer);
  }, [turnId, onPrintedRef]);

  // Not shortened by reduced motion and not waiting for the print: a slip always stays 20 s.
  useEffect(() => {
    const timer = setTimeout(startTear, autoTearMs);
    return () => clearTimeout(timer);
  }, [turnId, startTear]);

  useEffect(() => {
    if (tearRequested) startTear();
  }, [tearRequested, startTear]);

  const style = {
    '--receipt-print-duration': `${receiptTimings.receiptPrintMs}ms`,
    '--receipt-tear-duration': `${receiptTimings.receiptTearMs}ms`,
  } as CSSProperties;

  return (
    <section
      className={tearing ? 'receipt is-tearing' : 'receipt'}
      aria-label="本轮 Token 消费小票"
      aria-busy={tearing}
      style={style}
    >
      <div className="receipt__content">
        <div className="receipt__holes" aria-hidden="true" />
        <header>
          <span>ZORVANE</span>
          <strong>对话消费小票</strong>
          <small>{receiptNumber(turnId)}</small>
        </header>
        <div className="receipt__dash" />
        <ReceiptPaper receipt={receipt} block="receipt" />
        <button type="button" className="tear-button" disabled={tearing} onClick={startTear}>
          <span>✂</span> 撕下小票<em>{tearNote(queued)}</em>
        </button>
      </div>
    </section>
  );
}
