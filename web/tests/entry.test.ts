import { describe, expect, it } from 'vitest';
import { pickView } from '../src/app/entry';

describe('pickView', () => {
  const cases: Array<[string, string, ReturnType<typeof pickView>]> = [
    ['?view=taskbar-monitor', 'taskbar-monitor', { kind: 'taskbar-monitor' }],
    // The monitor view is chosen by the address alone, in any window.
    ['?view=taskbar-monitor', 'main', { kind: 'taskbar-monitor' }],
    ['?view=taskbar-monitor', 'workspace', { kind: 'taskbar-monitor' }],
    ['?view=Taskbar-Monitor', 'main', { kind: 'main' }],
    ['?view=taskbar-monitor%20', 'main', { kind: 'main' }],
    ['', 'main', { kind: 'main' }],
    ['?view=settings', 'main', { kind: 'main' }],
    ['?view=settings', 'workspace', { kind: 'workspace', page: 'settings' }],
    ['?view=ledger', 'workspace', { kind: 'workspace', page: 'ledger' }],
    ['', 'workspace', { kind: 'workspace', page: 'ledger' }],
    ['?view=Settings', 'workspace', { kind: 'workspace', page: 'ledger' }],
    ['?view=compact', 'workspace', { kind: 'workspace', page: 'ledger' }],
    ['?view=settings', 'other', { kind: 'main' }],
  ];
  it.each(cases)('%s in %s', (search, label, expected) => {
    expect(pickView(search, label)).toEqual(expected);
  });
});
