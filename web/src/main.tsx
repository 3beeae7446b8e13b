// The page's entry: the bridge is settled, then the window's root is picked once, from the
// page address and the window's label, and rendered into #root.
import './lib/immediate';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { pickView } from './app/entry';
import { setAppearance } from './lib/appearance';
import { WindowRoot } from './app/WindowRoot';
import { currentWindowLabel, standInForShell } from './lib/bridge';
import { sampleShell } from './lib/sampleShell';
import './styles/global.css';

// A window of the program talks to the shell's own bridge; a plain browser to the sample shell.
standInForShell(
  sampleShell({
    search: window.location.search,
    show: (search) => window.location.assign(window.location.pathname + search),
  }),
);
const view = pickView(window.location.search, currentWindowLabel());
setAppearance(document.documentElement, 'modern');

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <WindowRoot view={view} />
  </StrictMode>,
);
