// The workspace pages' 80 px top bar: the page's actions on the left, its title in the middle,
// the window's buttons on the right. The bar and its title drag the window.

import type { ReactNode } from 'react';
import './workspace-header.css';

export interface WorkspaceHeaderProps {
  // The page's own class, for the look of its buttons.
  className?: string;
  eyebrow: string;
  title: string;
  actions: ReactNode;
  controls: ReactNode;
}

export function WorkspaceHeader({ className, eyebrow, title, actions, controls }: WorkspaceHeaderProps) {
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
      {controls}
    </header>
  );
}
