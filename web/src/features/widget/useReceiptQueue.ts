// The widget's printer queue as the main window's root keeps it: the receipt in front with its
// times, what a new receipt does (printed, queued behind a torn one, or only chimed), the
// print-start sound once per receipt that comes to the front, and the printer's callbacks.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { SoundBase } from '../../lib/sound';
import type { Receipt } from '../../lib/types';
import { arrival, EMPTY_FRONT, frontFor, readyAfterTear, type ReceiptFront } from './receiptFront';

export interface ReceiptQueue {
  receiptQueue: Receipt[];
  tearRequestedFor: string;
  // A receipt of "receipt-created", after the window has grown for it.
  arrive: (receipt: Receipt) => void;
  onTear: () => void;
  onTearStart: () => void;
  onPrinted: () => void;
}

export function useReceiptQueue(play: (base: SoundBase) => Promise<void>): ReceiptQueue {
  const [receiptQueue, setReceiptQueueState] = useState<Receipt[]>([]);
  const [tearRequestedFor, setTearRequestedFor] = useState('');
  // Copies for the event handlers, which must never see values captured at registration.
  const queueRef = useRef<Receipt[]>([]);
  const front = useRef<ReceiptFront>({ ...EMPTY_FRONT });
  const readyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastPrintStartTurnId = useRef('');

  // The one way the queue changes.
  const setReceiptQueue = useCallback((list: Receipt[]) => {
    queueRef.current = list;
    const turnId = list[0]?.turnId ?? '';
    if (turnId !== front.current.shownTurnId) {
      front.current = frontFor(turnId, Date.now());
      setTearRequestedFor('');
    }
    setReceiptQueueState(list);
  }, []);

  // The chime for a receipt that was not printed: when the front receipt is ready.
  const armReadyChime = useCallback(() => {
    if (readyTimer.current !== null) return;
    const check = () => {
      const wait = Math.max(0, front.current.readyAt - Date.now());
      if (wait > 0) {
        readyTimer.current = setTimeout(check, wait);
        return;
      }
      readyTimer.current = null;
      void play('receipt-ready');
    };
    readyTimer.current = setTimeout(check, 0);
  }, [play]);

  const arrive = useCallback(
    (receipt: Receipt) => {
      const queue = queueRef.current;
      const now = Date.now();
      switch (arrival(queue.length, front.current, now)) {
        case 'print':
          setReceiptQueue([receipt]);
          break;
        case 'absorb':
          armReadyChime();
          break;
        case 'tear-and-queue':
          front.current = { ...front.current, tearing: true, readyAt: readyAfterTear(front.current, now) };
          setReceiptQueue([...queue, receipt]);
          setTearRequestedFor(front.current.shownTurnId);
          break;
      }
    },
    [setReceiptQueue, armReadyChime],
  );

  const onTear = useCallback(() => setReceiptQueue(queueRef.current.slice(1)), [setReceiptQueue]);

  const onTearStart = useCallback(() => {
    const now = Date.now();
    front.current = { ...front.current, tearing: true, readyAt: readyAfterTear(front.current, now) };
    void play('paper-tear');
  }, [play]);

  const onPrinted = useCallback(() => void play('receipt-ready'), [play]);

  useEffect(() => {
    const turnId = receiptQueue[0]?.turnId ?? '';
    if (turnId === '' || turnId === lastPrintStartTurnId.current) return;
    lastPrintStartTurnId.current = turnId;
    void play('print-start');
  }, [receiptQueue, play]);

  useEffect(
    () => () => {
      if (readyTimer.current !== null) clearTimeout(readyTimer.current);
      readyTimer.current = null;
    },
    [],
  );

  return { receiptQueue, tearRequestedFor, arrive, onTear, onTearStart, onPrinted };
}
