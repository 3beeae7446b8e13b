// The settings page's two copies of AppSettings: the working copy the controls edit and the
// saved copy last written. Dirty is a difference of their JSON texts, so a switch turned on and
// off again is clean.

import type { AppSettings } from '../../lib/types';

export interface SettingsCopies {
  working: AppSettings;
  saved: AppSettings;
}

type Key = keyof AppSettings;

export function isDirty({ working, saved }: SettingsCopies): boolean {
  return JSON.stringify(working) !== JSON.stringify(saved);
}

export function withKey<K extends Key>(settings: AppSettings, key: K, value: AppSettings[K]): AppSettings {
  return { ...settings, [key]: value };
}

// The record's keys in the order of `template`, then any keys only `record` has.
function inOrderOf(template: AppSettings, record: AppSettings): AppSettings {
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(template)) if (key in record) out[key] = record[key as Key];
  for (const key of Object.keys(record)) if (!(key in out)) out[key] = record[key as Key];
  return out as unknown as AppSettings;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

// Settings announced by the core while the page is open (a change from the widget's menu, a
// dragged monitor): every key the user has not changed takes the announced value, and the
// announced record becomes the saved copy, so the next save keeps that change instead of
// writing the older value back.
export function adoptAnnounced(copies: SettingsCopies, announced: AppSettings): SettingsCopies {
  const { working, saved } = copies;
  const next: Record<string, unknown> = { ...working };
  for (const key of Object.keys(announced) as Key[]) {
    if (!(key in working) || same(working[key], saved[key])) next[key] = announced[key];
  }
  return {
    working: next as unknown as AppSettings,
    saved: inOrderOf(working, announced),
  };
}
