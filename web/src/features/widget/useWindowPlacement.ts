// The main window's size, layer and place, kept in line with what the widget shows; and the
// edge snap that follows the user's drags. Only in the main role.

import { useCallback, useEffect, useRef, useState } from 'react';
import { appWindow } from '../../lib/bridge';
import { startEdgeSnap } from './edgeSnap';
import { printHeight, runLayout, COMPACT_WIDTH, type LayoutInput, type LayoutMemory } from './placement';

export interface PlacementInputs extends LayoutInput {
  // Places the window only while this is true (a dashboard held).
  active: boolean;
  // Changes of these also start a layout run, though the run does not read them.
  queueLength: number;
  jobId: string;
  jobStatus: string;
  dismissedJobId: string;
  messageVisible: boolean;
}

export interface WindowPlacement {
  edgeDocked: boolean;
  // Grows the window for printing before a new receipt reaches the queue; never rejects.
  growForPrint: (noticeShown: boolean, appearance: string) => Promise<void>;
}

export function useWindowPlacement(inputs: PlacementInputs): WindowPlacement {
  const [edgeDocked, setEdgeDocked] = useState(false);
  const memory = useRef<LayoutMemory>({ rememberedPosition: null });
  const latestRun = useRef(0);

  const {
    active,
    onboardingComplete,
    windowLayer,
    recommendedPosition,
    receiptsPrinting,
    noticeShown,
    appearance,
    queueLength,
    jobId,
    jobStatus,
    dismissedJobId,
    messageVisible,
  } = inputs;

  useEffect(() => {
    if (!active) return;
    const run = ++latestRun.current;
    const input: LayoutInput = {
      onboardingComplete,
      windowLayer,
      recommendedPosition,
      receiptsPrinting,
      noticeShown,
      appearance,
    };
    runLayout(appWindow, input, memory.current, () => run === latestRun.current).catch(() => {
      // A failed operation ends the run; the next change starts a new one.
    });
    // A run also follows each change of the queue's length, the job, the dismissed job and the
    // message's visibility, whatever they do to the height.
  }, [
    active,
    onboardingComplete,
    windowLayer,
    recommendedPosition,
    receiptsPrinting,
    noticeShown,
    appearance,
    queueLength,
    jobId,
    jobStatus,
    dismissedJobId,
    messageVisible,
  ]);

  // A run is superseded by a newer one, not by the effect's cleanup; only the end of the view
  // stops the latest run.
  useEffect(
    () => () => {
      latestRun.current++;
    },
    [],
  );

  useEffect(() => {
    // With the recommended position on the layout run places the window at the edge.
    if (!active || !onboardingComplete || recommendedPosition) return;
    return startEdgeSnap(appWindow, setEdgeDocked);
  }, [active, onboardingComplete, recommendedPosition]);

  const growForPrint = useCallback(async (notice: boolean, look: string) => {
    try {
      const monitor = await appWindow.currentMonitor();
      await appWindow.setSize(COMPACT_WIDTH, printHeight(monitor, notice, look));
    } catch {
      // The layout run that follows sets the same height.
    }
  }, []);

  const docked = (active && onboardingComplete && recommendedPosition) || edgeDocked;
  return { edgeDocked: docked, growForPrint };
}
