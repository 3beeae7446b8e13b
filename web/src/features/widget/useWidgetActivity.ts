// What the widget does with the core's events, and the window it keeps for them: a receipt
// first grows the window for printing (once the first run is over), then joins the printer's
// queue; a task start shakes the register and sounds, an abort sounds, no open task stops the
// shake. The window's size, layer and place follow what the widget shows.

import type { SoundBase } from '../../lib/sound';
import type { Receipt, TaskActivity } from '../../lib/types';
import { useReceiptQueue, type ReceiptQueue } from './useReceiptQueue';
import { useTaskShake, type TaskShake } from './useTaskShake';
import { useWindowPlacement, type PlacementInputs, type WindowPlacement } from './useWindowPlacement';

export interface WidgetActivity {
  printer: ReceiptQueue;
  shake: TaskShake;
  placement: WindowPlacement;
  // `printing`: the widget is shown (not the boot or first-run screen), so the window grows.
  onReceipt: (receipt: Receipt, printing: boolean) => Promise<void>;
  onTaskActivity: (activity: TaskActivity) => void;
}

export type WidgetPlacementInputs = Omit<PlacementInputs, 'receiptsPrinting' | 'queueLength'>;

export function useWidgetActivity(
  play: (base: SoundBase) => Promise<void>,
  placementInputs: WidgetPlacementInputs,
): WidgetActivity {
  const printer = useReceiptQueue(play);
  const shake = useTaskShake();
  const placement = useWindowPlacement({
    ...placementInputs,
    receiptsPrinting: printer.receiptQueue.length > 0,
    queueLength: printer.receiptQueue.length,
  });

  const onReceipt = async (receipt: Receipt, printing: boolean) => {
    if (printing) await placement.growForPrint(placementInputs.noticeShown, placementInputs.appearance);
    printer.arrive(receipt);
  };

  const onTaskActivity = (activity: TaskActivity) => {
    if (activity.justAborted) void play('task-aborted');
    if (activity.activeTaskCount === 0) {
      shake.stop();
      return;
    }
    if (!activity.justStarted) return;
    void play('task-start');
    shake.start();
  };

  return { printer, shake, placement, onReceipt, onTaskActivity };
}
