// The root of each window: the widget's, the workspace's or the taskbar strip's, each wiring
// only what its window shows.

import { TaskbarMonitorView } from '../features/taskbar-monitor/TaskbarMonitorView';
import type { EntryView } from './entry';
import { MainRoot } from './MainRoot';
import { WorkspaceRoot } from './WorkspaceRoot';

export function WindowRoot({ view }: { view: EntryView }) {
  switch (view.kind) {
    case 'taskbar-monitor':
      return <TaskbarMonitorView />;
    case 'workspace':
      return <WorkspaceRoot initialPage={view.page} />;
    default:
      return <MainRoot />;
  }
}
