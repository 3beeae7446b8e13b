// The strip on the taskbar: the two quota rings, then the performance rings and the network
// block. Sized by the core from the same width table (layout.ts).
import { useEffect } from 'react';
import { setAppearance } from '../../lib/appearance';
import { pickQuotaWindows } from '../../lib/quotaWindows';
import { MonitorPerformance } from './MonitorPerformance';
import { MonitorRing } from './MonitorRing';
import { useMonitorPolling } from './useMonitorPolling';
import './taskbar-monitor.css';

export function TaskbarMonitorView() {
  const { data, feed, fresh, failed, onPointerDown } = useMonitorPolling();
  const appearance = data?.appearance;
  useEffect(() => {
    setAppearance(document.documentElement, appearance ?? 'modern');
  }, [appearance]);

  const windows = pickQuotaWindows(data?.usage);
  const available = data?.available === true && !failed;
  return (
    <main
      className="taskbar-monitor"
      aria-label="任务栏监视器"
      onPointerDown={onPointerDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      <MonitorRing label="week" window={windows.week} available={available} />
      <MonitorRing label="5h" window={windows.fiveHour} available={available} />
      <MonitorPerformance data={data} feed={feed} sampleFresh={fresh} failed={failed} />
    </main>
  );
}
