// The workspace pages' 80 px top bar: the page's actions on the left, its title in the middle,
// the window's minimise and close buttons on the right. The bar and its title drag the window.

import type { ReactNode } from 'react';
import { CloseIcon, MinimizeIcon } from './icons/PixelIcons';
import './workspace-header.css';

export interface WorkspaceHeaderProps {
  // The page's own class, for the look of its buttons.
  className?: string;
  eyebrow: string;
  title: string;
  actions: ReactNode;
  // 'labelled': icon and word; 'icons': the icon alone, the word as its accessible name.
  windowButtons: 'labelled' | 'icons';
  onMinimize: () => void;
  onClose: () => void;
}

function WindowButtons({ windowButtons, onMinimize, onClose }: Pick<WorkspaceHeaderProps, 'windowButtons' | 'onMinimize' | 'onClose'>) {
  if (windowButtons === 'icons') {
    return (
      <div className="settings-window-controls">
        <button type="button" className="icon-window-button" aria-label="最小化窗口" onClick={onMinimize}>
          <MinimizeIcon />
        </button>
        <button type="button" className="icon-window-button is-close" aria-label="关闭窗口" onClick={onClose}>
          <CloseIcon />
        </button>
      </div>
    );
  }
  return (
    <div className="workspace-controls">
      <button type="button" onClick={onMinimize}>
        <MinimizeIcon />
        <span>最小化</span>
      </button>
      <button type="button" className="is-close" onClick={onClose}>
        <CloseIcon />
        <span>关闭</span>
      </button>
    </div>
  );
}

export function WorkspaceHeader(props: WorkspaceHeaderProps) {
  const { className, eyebrow, title, actions } = props;
  return (
    <header className={className ? `workspace-header ${className}` : 'workspace-header'} data-zorvane-drag-region>
      {actions}
      <div className="workspace-header__title" data-zorvane-drag-region>
        {/* A drag starts only on a marked element itself, so the texts carry the mark too. */}
        <span className="eyebrow" data-zorvane-drag-region>
          {eyebrow}
        </span>
        <h1 data-zorvane-drag-region>{title}</h1>
      </div>
      <WindowButtons windowButtons={props.windowButtons} onMinimize={props.onMinimize} onClose={props.onClose} />
    </header>
  );
}
