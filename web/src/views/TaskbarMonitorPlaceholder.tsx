// Stands in for the taskbar monitor view until it exists.
export function TaskbarMonitorPlaceholder({ remaining }: { remaining: number | null }) {
  return (
    <div className="placeholder placeholder--monitor" data-zorvane-drag-region>
      {remaining === null ? '--' : `${remaining}%`}
    </div>
  );
}
