// Which view a window renders: picked once, from the page address and the window label.

export type PageRole = 'main' | 'workspace';
export type MainPage = 'compact' | 'ledger' | 'settings';

export type EntryView =
  | { kind: 'taskbar-monitor' }
  | { kind: 'main-app'; role: PageRole; page: MainPage };

export function pickView(search: string, label: string): EntryView {
  const view = new URLSearchParams(search).get('view');
  if (view === 'taskbar-monitor') return { kind: 'taskbar-monitor' };
  if (label === 'workspace') {
    return { kind: 'main-app', role: 'workspace', page: view === 'settings' ? 'settings' : 'ledger' };
  }
  return { kind: 'main-app', role: 'main', page: 'compact' };
}
