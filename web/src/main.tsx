import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { pickView, setAppearance, type EntryView } from './app/entry';
import { currentWindowLabel } from './lib/bridge';
import { getAppVersion, getDashboard } from './lib/commands';
import { MainAppPlaceholder } from './views/MainAppPlaceholder';
import { TaskbarMonitorView } from './features/taskbar-monitor/TaskbarMonitorView';
import './styles/global.css';
import './views/placeholders.css';

const view: EntryView = pickView(window.location.search, currentWindowLabel());
setAppearance(document.documentElement, 'modern');

function Root({ view }: { view: Extract<EntryView, { kind: 'main-app' }> }) {
  const [version, setVersion] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  useEffect(() => {
    getAppVersion().then(setVersion, () => setVersion(null));
    getDashboard().then(
      (dashboard) => {
        setAppearance(document.documentElement, dashboard.settings.appearance);
        setStatus(dashboard.sourceStatus === 'connected' ? '已连接' : '异常');
      },
      (error: unknown) => setStatus(`读取失败：${String(error)}`),
    );
  }, []);
  return <MainAppPlaceholder role={view.role} page={view.page} version={version} status={status} />;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    {view.kind === 'taskbar-monitor' ? <TaskbarMonitorView /> : <Root view={view} />}
  </StrictMode>,
);
