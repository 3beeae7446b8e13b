// Where the `main` window's widget sends the user: inside the shell the workspace window opens
// on the page asked for (then the sound "page-open"); outside it there is no workspace window,
// and the pages show in place.

import { useState } from 'react';
import { openWorkspace } from '../lib/commands';
import type { SoundBase } from '../lib/sound';
import type { WorkspacePage } from './entry';

export type MainPage = 'compact' | WorkspacePage;

export function useMainNavigation(inShell: boolean, play: (base: SoundBase) => Promise<void>) {
  const [page, setPage] = useState<MainPage>('compact');

  const openInWorkspace = (view: WorkspacePage) => {
    openWorkspace(view).then(
      () => play('page-open'),
      () => {},
    );
  };

  const navigate = (target: WorkspacePage) => {
    if (inShell) openInWorkspace(target);
    else setPage(target);
  };

  return { page, navigate, openInWorkspace };
}
