// @vitest-environment jsdom
// The register around the CRT: its classes and drag regions, the receipt queue on the printer,
// and where a right click opens the menu.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Receipt } from '../../src/lib/types';
import { CompactWidget, type CompactWidgetProps } from '../../src/features/widget/CompactWidget';
import { NOW, receipt, widgetProps } from './fixtures';

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
});
afterEach(() => {
  vi.useRealTimers();
});

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

function renderWidget(changes: Partial<CompactWidgetProps> = {}) {
  const props = widgetProps(changes);
  const view = render(<CompactWidget {...props} />);
  const shell = view.container.querySelector('main')!;
  return { ...view, props, shell, body: shell.querySelector('.register__body')! };
}

describe('register classes', () => {
  // [label, props, shell classes, case classes]
  const cases: Array<[string, Partial<CompactWidgetProps>, string, string]> = [
    ['idle', {}, 'compact-shell', 'register__body'],
    ['printing', { receiptQueue: [receipt('a')] }, 'compact-shell is-printing', 'register__body'],
    ['with a notice', { footerNotice: <p>notice</p> }, 'compact-shell has-footer-notice', 'register__body'],
    [
      'printing with a notice, docked',
      { receiptQueue: [receipt('a')], footerNotice: <p>notice</p>, showEdgeMounts: true },
      'compact-shell is-printing has-footer-notice is-edge-docked',
      'register__body',
    ],
    ['running', { isRunning: true }, 'compact-shell', 'register__body is-running'],
    [
      'starting while running',
      { isRunning: true, isTaskStarting: true },
      'compact-shell',
      'register__body is-running is-starting',
    ],
  ];
  it.each(cases)('%s', (_label, changes, shellClass, bodyClass) => {
    const { shell, body } = renderWidget(changes);
    expect(shell.className).toBe(shellClass);
    expect(body.className).toBe(bodyClass);
    expect((body as HTMLElement).style.getPropertyValue('--register-shake-cycle')).toBe('300ms');
    const notice = shell.querySelector('.compact-footer-notice');
    expect(notice?.textContent ?? null).toBe(changes.footerNotice ? 'notice' : null);
    expect(shell.querySelectorAll('.receipt')).toHaveLength(changes.receiptQueue ? 1 : 0);
  });

  it('has its parts in order: CRT, printer with its slot, stage, brackets', () => {
    const { shell, body } = renderWidget();
    expect(Array.from(body.children, (c) => c.className)).toEqual(['crt', 'register__printer', 'receipt-stage']);
    const printer = screen.getByRole('img', { name: '小票出口' });
    expect(printer.innerHTML).toBe('<i></i>');
    const mounts = shell.querySelector('.register > .register__mounts')!;
    expect([mounts.getAttribute('aria-hidden'), mounts.innerHTML]).toEqual(['true', '<i></i><i></i>']);
  });

  it.each([true, false])('marks the case and the printer as drag regions: %s', (allowDragging) => {
    const { shell } = renderWidget({ allowDragging });
    const regions = Array.from(shell.querySelectorAll('[data-zorvane-drag-region]'), (e) => e.className);
    expect(regions).toEqual(allowDragging ? ['register__body', 'register__printer'] : []);
  });
});

describe('receipt queue on the printer', () => {
  // The controller's part: drop the head when its tear has ended.
  function Queue({ initial, spy }: { initial: Receipt[]; spy: () => void }) {
    const [queue, setQueue] = useState(initial);
    return (
      <CompactWidget
        {...widgetProps({
          receiptQueue: queue,
          onReceiptPrinted: spy,
          onTear: () => setQueue((q) => q.slice(1)),
        })}
      />
    );
  }

  it('counts the waiting receipts and prints the next one anew after a tear', () => {
    const printed = vi.fn();
    render(<Queue initial={[receipt('first-001'), receipt('second-02'), receipt('third-003')]} spy={printed} />);
    const note = () => screen.getByRole('button', { name: /撕下小票/ }).querySelector('em')?.textContent;
    const number = () => document.querySelector('.receipt header small')?.textContent;
    expect([number(), note()]).toEqual(['NO. IRST-001', '还有 2 张']);
    advance(1400);
    expect(printed).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: /撕下小票/ }));
    advance(420);
    // A new slip: not tearing, printing from the start.
    expect([number(), note()]).toEqual(['NO. ECOND-02', '还有 1 张']);
    expect(document.querySelector('.receipt')?.className).toBe('receipt');
    advance(1399);
    expect(printed).toHaveBeenCalledTimes(1);
    advance(1);
    expect(printed).toHaveBeenCalledTimes(2);
  });

  it('tears the head when a newer receipt asks for it', () => {
    const props = widgetProps({ receiptQueue: [receipt('head'), receipt('next')] });
    const { rerender } = render(<CompactWidget {...props} />);
    advance(5000);
    expect(props.onReceiptTearStart).not.toHaveBeenCalled();
    // A request for another turn does not touch the head.
    rerender(<CompactWidget {...props} tearRequestedFor="next" />);
    expect(props.onReceiptTearStart).not.toHaveBeenCalled();
    rerender(<CompactWidget {...props} tearRequestedFor="head" />);
    expect(props.onReceiptTearStart).toHaveBeenCalledTimes(1);
    advance(420);
    expect(props.onTear).toHaveBeenCalledTimes(1);
  });
});

describe('opening the menu', () => {
  function setPage(width: number, height: number) {
    Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
    Object.defineProperty(window, 'innerHeight', { value: height, configurable: true });
  }

  // [click x, y] in a page [width, height] → menu [left, top]
  const cases: Array<[string, [number, number], [number, number], [number, number]]> = [
    ['a keyboard menu at 0, 0', [0, 0], [250, 270], [6, 6]],
    ['inside the page', [40, 60], [250, 645], [40, 60]],
    ['near the right and bottom edges', [240, 640], [250, 645], [96, 461]],
    ['x at 0 only', [0, 100], [250, 645], [6, 100]],
    ['left of the margin', [3, 2], [250, 645], [6, 6]],
    ['a page smaller than the menu', [120, 90], [100, 120], [6, 6]],
  ];
  it.each(cases)('%s', (_label, [x, y], [width, height], [left, top]) => {
    setPage(width, height);
    const { shell } = renderWidget();
    const event = fireEvent.contextMenu(shell.querySelector('.crt__screen')!, { clientX: x, clientY: y });
    expect(event).toBe(false); // the page's own menu is suppressed
    const menu = screen.getByRole('menu', { name: '组件快捷菜单' });
    expect([menu.style.left, menu.style.top]).toEqual([`${left}px`, `${top}px`]);
  });

  it('moves on a second right click, but not on one on the menu itself', () => {
    setPage(250, 645);
    const { shell } = renderWidget();
    fireEvent.contextMenu(shell, { clientX: 20, clientY: 30 });
    fireEvent.contextMenu(shell, { clientX: 50, clientY: 70 });
    const menu = screen.getByRole('menu');
    expect([menu.style.left, menu.style.top]).toEqual(['50px', '70px']);
    expect(fireEvent.contextMenu(screen.getAllByRole('menuitem')[2], { clientX: 90, clientY: 200 })).toBe(false);
    expect([menu.style.left, menu.style.top]).toEqual(['50px', '70px']);
  });

  it('closes through the menu and hands the actions to the controller', () => {
    setPage(250, 645);
    const { shell, props } = renderWidget({ windowLayer: 'bottom', allowDragging: false, recommendedPosition: true });
    fireEvent.contextMenu(shell, { clientX: 20, clientY: 30 });
    expect(screen.getAllByRole('menuitem').map((b) => b.textContent)).toEqual([
      '置于顶层',
      '允许拖动',
      '取消推荐位置',
      '消费总账',
      '设置',
    ]);
    fireEvent.click(screen.getByRole('menuitem', { name: '允许拖动' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(props.onToggleDragging).toHaveBeenCalledTimes(1);
    fireEvent.contextMenu(shell, { clientX: 20, clientY: 30 });
    fireEvent.click(screen.getByRole('menuitem', { name: '设置' }));
    expect(props.onSettings).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
