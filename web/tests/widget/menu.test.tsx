// @vitest-environment jsdom
// The widget's menu on its own: wording by state, focus and keys, and every way it closes.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CompactContextMenu, type CompactContextMenuProps } from '../../src/features/widget/CompactContextMenu';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function renderMenu(changes: Partial<CompactContextMenuProps> = {}) {
  const calls: string[] = [];
  const spy = (name: string) => vi.fn(() => calls.push(name));
  const props: CompactContextMenuProps = {
    position: { x: 12, y: 40 },
    windowLayer: 'top',
    allowDragging: true,
    recommendedPosition: false,
    onToggleWindowLayer: spy('layer'),
    onToggleDragging: spy('dragging'),
    onToggleRecommendedPosition: spy('recommended'),
    onLedger: spy('ledger'),
    onSettings: spy('settings'),
    onClose: spy('close'),
    ...changes,
  };
  const view = render(
    <div>
      <p>outside</p>
      <CompactContextMenu {...props} />
    </div>,
  );
  // The first item takes the focus on the next frame.
  act(() => {
    vi.advanceTimersToNextFrame();
  });
  return { ...view, props, calls, items: screen.getAllByRole('menuitem') };
}

describe('menu items', () => {
  // [windowLayer, allowDragging, recommendedPosition] → the first three labels
  const cases: Array<[string, boolean, boolean, [string, string, string]]> = [
    ['top', true, false, ['置于底层', '禁止拖动', '推荐位置']],
    ['bottom', true, false, ['置于顶层', '禁止拖动', '推荐位置']],
    // The effective value: dragging is off while the recommended position holds the widget.
    ['top', false, true, ['置于底层', '允许拖动', '取消推荐位置']],
    ['bottom', false, false, ['置于顶层', '允许拖动', '推荐位置']],
  ];
  it.each(cases)('layer %s, dragging %s, recommended %s', (windowLayer, allowDragging, recommendedPosition, labels) => {
    const { items } = renderMenu({ windowLayer, allowDragging, recommendedPosition });
    expect(items.map((i) => i.textContent)).toEqual([...labels, '消费总账', '设置']);
    const menu = screen.getByRole('menu', { name: '组件快捷菜单' });
    expect([menu.className, menu.style.left, menu.style.top]).toEqual(['compact-context-menu', '12px', '40px']);
  });

  it.each([
    [0, 'layer'],
    [1, 'dragging'],
    [2, 'recommended'],
    [3, 'ledger'],
    [4, 'settings'],
  ])('item %i closes the menu first, then acts: %s', (index, action) => {
    const { items, calls } = renderMenu();
    fireEvent.click(items[index]);
    expect(calls).toEqual(['close', action]);
  });
});

describe('focus and keys', () => {
  it('focuses the first item on the next frame', () => {
    const { items } = renderMenu();
    expect(document.activeElement).toBe(items[0]);
  });

  // [focused index (-1: outside the items), key] → focused index
  const cases: Array<[number, string, number]> = [
    [0, 'ArrowDown', 1],
    [4, 'ArrowDown', 0],
    [0, 'ArrowUp', 4],
    [3, 'ArrowUp', 2],
    [2, 'Home', 0],
    [2, 'End', 4],
    [4, 'End', 4],
    [-1, 'ArrowDown', 0],
    [-1, 'ArrowUp', 3],
  ];
  it.each(cases)('from item %i, %s', (from, key, to) => {
    const { items } = renderMenu();
    const menu = screen.getByRole('menu');
    if (from >= 0) items[from].focus();
    else items[0].blur();
    expect(fireEvent.keyDown(from >= 0 ? items[from] : menu, { key })).toBe(false);
    expect(document.activeElement).toBe(items[to]);
  });

  // The item with the focus carries the hovered look; the pointer moves the same mark.
  it('marks the focused item, one at a time, as the keys and the pointer move it', () => {
    const { items } = renderMenu();
    const marked = () => items.flatMap((item, i) => (item.classList.contains('is-focused') ? [i] : []));
    expect(marked()).toEqual([0]);
    fireEvent.keyDown(items[0], { key: 'ArrowDown' });
    expect(marked()).toEqual([1]);
    fireEvent.keyDown(items[1], { key: 'End' });
    expect(marked()).toEqual([4]);
    fireEvent.pointerEnter(items[2]);
    expect([marked(), document.activeElement]).toEqual([[2], items[2]]);
    fireEvent.keyDown(items[2], { key: 'ArrowUp' });
    expect(marked()).toEqual([1]);
    act(() => items[1].blur());
    expect(marked()).toEqual([]);
  });

  it.each(['Enter', ' ', 'Tab', 'a'])('leaves %j to the browser', (key) => {
    const { items, calls } = renderMenu();
    expect(fireEvent.keyDown(items[1], { key })).toBe(true);
    expect(document.activeElement).toBe(items[0]);
    expect(calls).toEqual([]);
  });
});

describe('closing', () => {
  const cases: Array<[string, () => void, boolean]> = [
    ['Escape in the menu', () => fireEvent.keyDown(screen.getAllByRole('menuitem')[1], { key: 'Escape' }), true],
    ['Escape anywhere in the page', () => fireEvent.keyDown(document.body, { key: 'Escape' }), true],
    ['a press outside', () => fireEvent.pointerDown(screen.getByText('outside')), true],
    ['the window losing focus', () => fireEvent.blur(window), true],
    ['a press inside', () => fireEvent.pointerDown(screen.getAllByRole('menuitem')[2]), false],
    ['another key', () => fireEvent.keyDown(document.body, { key: 'x' }), false],
  ];
  it.each(cases)('%s', (_label, act, closes) => {
    const { calls } = renderMenu();
    act();
    expect(calls).toEqual(closes ? ['close'] : []);
  });

  it('closes on a press outside before the press reaches its target', () => {
    const order: string[] = [];
    renderMenu({ onClose: () => order.push('close') });
    const outside = screen.getByText('outside');
    outside.addEventListener('pointerdown', () => order.push('target'));
    fireEvent.pointerDown(outside);
    expect(order).toEqual(['close', 'target']);
  });

  it('swallows a right click on itself', () => {
    renderMenu();
    expect(fireEvent.contextMenu(screen.getByRole('menu'))).toBe(false);
  });

  it('listens no more once it is gone', () => {
    const { calls, unmount } = renderMenu();
    unmount();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.pointerDown(document.body);
    fireEvent.blur(window);
    expect(calls).toEqual([]);
  });
});
