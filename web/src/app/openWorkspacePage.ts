// Where the `main` window's widget sends the user: the workspace window opens on the page asked
// for, then the sound "page-open"; when it cannot open, nothing further happens.

import { openWorkspace } from '../lib/commands';
import type { SoundBase } from '../lib/sound';
import type { WorkspacePage } from './entry';

export function openWorkspacePage(view: WorkspacePage, play: (base: SoundBase) => Promise<void>): void {
  openWorkspace(view).then(
    () => play('page-open'),
    () => {},
  );
}
