// Stands in for the taskbar monitor view until it exists: the sample or live quota left.
import { useEffect, useState } from 'react';
import { setAppearance } from '../app/entry';
import { getMonitorData } from '../lib/commands';

export function TaskbarMonitorPlaceholder() {
  const [remaining, setRemaining] = useState<number | null>(null);
  useEffect(() => {
    getMonitorData().then(
      (data) => {
        setAppearance(document.documentElement, data.appearance);
        setRemaining(data.usage?.primary?.remainingPercent ?? null);
      },
      () => setRemaining(null),
    );
  }, []);
  return (
    <div className="placeholder placeholder--monitor" data-zorvane-drag-region>
      {remaining === null ? '--' : `${remaining}%`}
    </div>
  );
}
