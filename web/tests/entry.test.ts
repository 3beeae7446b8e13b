import { describe, expect, it } from 'vitest';
import { pickView } from '../src/app/entry';

describe('pickView', () => {
  const cases: Array<[string, string, ReturnType<typeof pickView>]> = [
    ['?view=taskbar-monitor', 'taskbar-monitor', { kind: 'taskbar-monitor' }],
    // The monitor view is chosen by the address alone, in any window.
    ['?view=taskbar-monitor', 'main', { kind: 'taskbar-monitor' }],
    ['?view=taskbar-monitor', 'workspace', { kind: 'taskbar-monitor' }],
    ['?view=Taskbar-Monitor', 'main', { kind: 'main-app', role: 'main', page: 'compact' }],
    ['?view=taskbar-monitor%20', 'main', { kind: 'main-app', role: 'main', page: 'compact' }],
    ['', 'main', { kind: 'main-app', role: 'main', page: 'compact' }],
    ['?view=settings', 'main', { kind: 'main-app', role: 'main', page: 'compact' }],
    ['?view=settings', 'workspace', { kind: 'main-app', role: 'workspace', page: 'settings' }],
    ['?view=ledger', 'workspace', { kind: 'main-app', role: 'workspace', page: 'ledger' }],
    ['', 'workspace', { kind: 'main-app', role: 'workspace', page: 'ledger' }],
    ['?view=Settings', 'workspace', { kind: 'main-app', role: 'workspace', page: 'ledger' }],
    ['?view=compact', 'workspace', { kind: 'main-app', role: 'workspace', page: 'ledger' }],
    ['?view=settings', 'other', { kind: 'main-app', role: 'main', page: 'compact' }],
  ];
  it.each(cases)('%s in %s', (search, label, expected) => {
    expect(pickView(search, label)).toEqual(expected);
  });
});
