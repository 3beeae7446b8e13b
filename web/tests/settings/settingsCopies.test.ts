import { describe, expect, it } from 'vitest';
import { adoptAnnounced, isDirty, withKey } from '../../src/features/settings/settingsCopies';
import { settingsWith } from '../testing/records';

describe('settings copies', () => {
  it('dirty is a difference of the JSON texts: a change undone is clean again', () => {
    const saved = settingsWith();
    const changed = withKey(saved, 'soundEnabled', false);
    expect(isDirty({ working: changed, saved })).toBe(true);
    expect(isDirty({ working: withKey(changed, 'soundEnabled', true), saved })).toBe(false);
    const metrics = withKey(saved, 'performanceMetrics', { cpu: true, memory: true, disk: true, network: false });
    expect(isDirty({ working: metrics, saved })).toBe(true);
  });

  it('announced settings refresh the untouched keys and become the saved copy', () => {
    const saved = settingsWith({ windowLayer: 'top', soundEnabled: true });
    const working = withKey(saved, 'soundEnabled', false);
    // The widget's menu put the widget at the bottom while the user had switched sound off.
    const announced = settingsWith({ windowLayer: 'bottom', soundEnabled: true, allowDragging: false });
    const next = adoptAnnounced({ working, saved }, announced);
    expect(next.working).toMatchObject({ windowLayer: 'bottom', soundEnabled: false, allowDragging: false });
    expect(next.saved).toEqual(announced);
    // Only the user's own change is left unsaved.
    expect(JSON.stringify(Object.keys(next.working))).toBe(JSON.stringify(Object.keys(working)));
    expect(isDirty(next)).toBe(true);
    expect(isDirty(adoptAnnounced(next, next.working))).toBe(false);
  });

  it('keeps the working copy key order when the announced record orders its keys otherwise', () => {
    const saved = settingsWith();
    const reversed = Object.fromEntries(Object.entries(saved).reverse()) as typeof saved;
    const next = adoptAnnounced({ working: saved, saved }, reversed);
    expect(isDirty(next)).toBe(false);
  });
});
