// Stands in for the main controller's views until they exist: shows which role and page the
// window has, the version and the live dashboard's source status.
import { useEffect, useState } from 'react';
import type { MainPage, PageRole } from '../app/entry';

export interface MainAppPlaceholderProps {
  role: PageRole;
  page: MainPage;
  version: string | null;
  status: string | null;
}

const PAGE_TITLES: Record<MainPage, string> = {
  compact: '收银台',
  ledger: '账本',
  settings: '设置',
};

export function MainAppPlaceholder({ role, page, version, status }: MainAppPlaceholderProps) {
  const [dots, setDots] = useState('');
  useEffect(() => {
    const timer = setInterval(() => setDots((d) => (d.length >= 3 ? '' : d + '.')), 500);
    return () => clearInterval(timer);
  }, []);
  return (
    <main className={`placeholder placeholder--${role}`} data-zorvane-drag-region>
      <h1 className="placeholder__title">{PAGE_TITLES[page]}</h1>
      <p className="placeholder__line">Zorvane 账本正在准备{dots}</p>
      <p className="placeholder__line">窗口：{role === 'main' ? '主窗口' : '工作区'}</p>
      {version && <p className="placeholder__line">版本 {version}</p>}
      {status && <p className="placeholder__line">数据源：{status}</p>}
    </main>
  );
}
