// The page's entry: the window's root is picked once, from the page address and the window's
// label, and rendered into #root.
import './lib/immediate';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { pickView } from './app/entry';
import { setAppearance } from './lib/appearance';
import { WindowRoot } from './app/WindowRoot';
import { currentWindowLabel } from './lib/bridge';
import './styles/global.css';

const view = pickView(window.location.search, currentWindowLabel());
setAppearance(document.documentElement, 'modern');

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <WindowRoot view={view} />
  </StrictMode>,
);
