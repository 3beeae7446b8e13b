// The widget's right-click menu: five quick actions whose wording shows the current state. It
// closes itself on a chosen item, Escape, a press outside it or the window losing focus; the
// widget owns its position and the actions are the main window's root's.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import type { MenuPosition } from './menuPosition';
import './context-menu.css';

export interface CompactContextMenuProps {
  position: MenuPosition;
  windowLayer: string;
  // The effective value: dragging allowed and no recommended position.
  allowDragging: boolean;
  recommendedPosition: boolean;
  onToggleWindowLayer: () => void;
  onToggleDragging: () => void;
  onToggleRecommendedPosition: () => void;
  onLedger: () => void;
  onSettings: () => void;
  onClose: () => void;
}

// Arrow keys wrap around; Home and End jump to the ends. i is -1 when no item has the focus.
export function nextMenuIndex(key: string, i: number, n: number): number | null {
  switch (key) {
    case 'ArrowDown':
      return (i + 1 + n) % n;
    case 'ArrowUp':
      return (i - 1 + n) % n;
    case 'Home':
      return 0;
    case 'End':
      return n - 1;
    default:
      return null;
  }
}

export function CompactContextMenu(props: CompactContextMenuProps) {
  const { position, windowLayer, allowDragging, recommendedPosition, onClose } = props;
  const menuRef = useRef<HTMLDivElement>(null);
  // The item with the focus is drawn as a hovered one (is-focused): the arrow keys move a
  // visible mark, and the pointer moves the same mark, so one item is lit at a time.
  const [focused, setFocused] = useState(-1);
  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  });

  useEffect(() => {
    const close = () => onCloseRef.current();
    const frame = requestAnimationFrame(() => {
      menuRef.current?.querySelector<HTMLButtonElement>('[role="menuitem"]')?.focus();
    });
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    // Capture: the menu is gone before the press reaches whatever it was aimed at.
    const onPress = (e: Event) => {
      if (!(e.target instanceof Node) || !menuRef.current?.contains(e.target)) close();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onPress, true);
    window.addEventListener('blur', close);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('blur', close);
    };
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const items = Array.from(
      menuRef.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? [],
    );
    const focused = items.indexOf(document.activeElement as HTMLButtonElement);
    const next = nextMenuIndex(e.key, focused, items.length);
    if (next === null) return;
    e.preventDefault();
    items[next]?.focus();
  };

  // A right click on the menu neither opens the page's menu nor moves this one.
  const swallow = (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
  };

  const items: Array<[string, () => void]> = [
    [windowLayer === 'top' ? '置于底层' : '置于顶层', props.onToggleWindowLayer],
    [allowDragging ? '禁止拖动' : '允许拖动', props.onToggleDragging],
    [recommendedPosition ? '取消推荐位置' : '推荐位置', props.onToggleRecommendedPosition],
    ['消费总账', props.onLedger],
    ['设置', props.onSettings],
  ];

  return (
    <div
      ref={menuRef}
      className="compact-context-menu"
      role="menu"
      aria-label="组件快捷菜单"
      style={{ left: position.x, top: position.y }}
      onKeyDown={onKeyDown}
      onContextMenu={swallow}
    >
      {items.map(([label, action], i) => (
        <button
          key={i}
          type="button"
          role="menuitem"
          className={i === focused ? 'is-focused' : undefined}
          onFocus={() => setFocused(i)}
          onBlur={() => setFocused(-1)}
          onPointerEnter={(e) => e.currentTarget.focus()}
          onClick={() => {
            onClose();
            action();
          }}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
