import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { pickView, setAppearance, type EntryView } from './app/entry';
import { currentWindowLabel } from './lib/bridge';
import { getAppVersion, getDashboard, getMonitorData } from './lib/commands';
import { MainAppPlaceholder } from './views/MainAppPlaceholder';
import { TaskbarMonitorPlaceholder } from './views/TaskbarMonitorPlaceholder';
import './styles/global.css';
import './views/placeholders.css';

const view: EntryView = pickView(window.location.search, currentWindowLabel());
setAppearance(document.documentElement, 'modern');

function Root() {
  const [version, setVersion] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [remaining, setRemaining] = useState<number | null>(null);
  useEffect(() => {
    getAppVersion().then(setVersion, () => setVersion(null));
    if (view.kind === 'taskbar-monitor') {
      getMonitorData().then(
        (data) => {
          setAppearance(document.documentElement, data.appearance);
          setRemaining(data.usage?.primary?.remainingPercent ?? null);
        },
        () => setRemaining(null),
      );
    } else {
      getDashboard().then(
        (dashboard) => {
          setAppearance(document.documentElement, dashboard.settings.appearance);
          setStatus(dashboard.sourceStatus === 'connected' ? '已连接' : '异常');
        },
        (error: unknown) => setStatus(`读取失败：${String(error)}`),
      );
    }
  }, []);
  if (view.kind === 'taskbar-monitor') return <TaskbarMonitorPlaceholder remaining={remaining} />;
  return <MainAppPlaceholder role={view.role} page={view.page} version={version} status={status} />;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
