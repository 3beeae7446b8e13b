// Which window root a page renders: picked once, from the page address and the window label.

export type WorkspacePage = 'ledger' | 'settings';

// The two windows that hold the dashboard: the widget's and the workspace's.
export type WindowRole = 'main' | 'workspace';

export type EntryView =
  | { kind: 'taskbar-monitor' }
  | { kind: 'main' }
  | { kind: 'workspace'; page: WorkspacePage };

export function pickView(search: string, label: string): EntryView {
  const view = new URLSearchParams(search).get('view');
  if (view === 'taskbar-monitor') return { kind: 'taskbar-monitor' };
  if (label === 'workspace') return { kind: 'workspace', page: view === 'settings' ? 'settings' : 'ledger' };
  return { kind: 'main' };
}
