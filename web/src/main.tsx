// The page's entry: the window's view is picked once, from the page address and the window's
// label, and rendered into #root.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { pickView } from './app/entry';
import { setAppearance } from './lib/appearance';
import { MainApp } from './app/MainApp';
import { currentWindowLabel } from './lib/bridge';
import { TaskbarMonitorView } from './features/taskbar-monitor/TaskbarMonitorView';
import './styles/global.css';

const view = pickView(window.location.search, currentWindowLabel());
setAppearance(document.documentElement, 'modern');

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    {view.kind === 'taskbar-monitor' ? (
      <TaskbarMonitorView />
    ) : (
      <MainApp role={view.role} initialPage={view.page} />
    )}
  </StrictMode>,
);
