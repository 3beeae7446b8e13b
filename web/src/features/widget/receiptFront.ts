// The receipt in front of the widget's printer, and what a newly arrived receipt does to the
// queue. Times are milliseconds of the wall clock.

import { receiptTimings } from './receiptTimings';

export const RECEIPT_RECENT_MS = 3000;

export interface ReceiptFront {
  shownTurnId: string;
  shownAt: number;
  // When the front receipt has printed and its chime has faded; a chime for an absorbed
  // receipt waits for it.
  readyAt: number;
  // Its tear has been requested or has begun.
  tearing: boolean;
}

export const EMPTY_FRONT: ReceiptFront = { shownTurnId: '', shownAt: 0, readyAt: 0, tearing: false };

export function frontFor(turnId: string, now: number): ReceiptFront {
  if (turnId === '') return { ...EMPTY_FRONT };
  const { receiptPrintMs, receiptReadyMs } = receiptTimings;
  return { shownTurnId: turnId, shownAt: now, readyAt: now + receiptPrintMs + receiptReadyMs, tearing: false };
}

// The ready moment once a tear has begun now: not before the tear has ended.
export function readyAfterTear(front: ReceiptFront, now: number): number {
  return Math.max(front.readyAt, now + receiptTimings.receiptTearMs);
}

// "print": the queue was empty, the receipt goes to the front. "absorb": the front receipt is
// fresh or already leaving, so the new one is not printed, only chimed. "tear-and-queue": the
// front receipt is torn off and the new one prints after it. A queue therefore never holds more
// than two receipts.
export type Arrival = 'print' | 'absorb' | 'tear-and-queue';

export function arrival(queueLength: number, front: ReceiptFront, now: number): Arrival {
  if (queueLength === 0) return 'print';
  if (front.tearing || now - front.shownAt < RECEIPT_RECENT_MS) return 'absorb';
  return 'tear-and-queue';
}
