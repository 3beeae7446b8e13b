// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PixelConfirmDialog } from '../../src/components/PixelConfirmDialog';

function open(holdDurationMs?: number) {
  const onConfirm = vi.fn();
  const onCancel = vi.fn();
  const view = render(
    <PixelConfirmDialog
      title="重建本地账本？"
      description="将清空现有记录，再从 Codex 日志完整重建。"
      confirmLabel="确认重建"
      holdDurationMs={holdDurationMs}
      onConfirm={onConfirm}
      onCancel={onCancel}
    />,
  );
  return { onConfirm, onCancel, view };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('PixelConfirmDialog', () => {
  it('is a modal alert dialog titled and described by its texts, with the cancel button focused', () => {
    open();
    const dialog = screen.getByRole('alertdialog', { name: '重建本地账本？' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.getAttribute('aria-describedby')).toBe('pixel-confirm-description');
    expect(document.getElementById('pixel-confirm-description')!.textContent).toBe(
      '将清空现有记录，再从 Codex 日志完整重建。',
    );
    expect(screen.getByRole('heading', { level: 2 }).id).toBe('pixel-confirm-title');
    expect(dialog.querySelector('.pixel-confirm-dialog__eyebrow')!.textContent).toBe('ACTION REQUIRED');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '取消' }));
    // Cancel first, then the confirm button, right-aligned in one row.
    const buttons = dialog.querySelectorAll('.pixel-confirm-dialog__actions > button');
    expect(Array.from(buttons, (b) => b.textContent)).toEqual(['取消', '确认重建']);
  });

  it('shows texts as text, never as markup', () => {
    render(
      <PixelConfirmDialog
        title="<b>x</b>"
        description="<img src=x onerror=alert(1)>"
        confirmLabel="<i>go</i>"
        onConfirm={() => {}}
        onCancel={() => {}}
      />,
    );
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.querySelector('b, img, i')).toBeNull();
    expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeTruthy();
  });

  it('without a hold duration (or 0) the confirm button is a plain danger button', () => {
    for (const hold of [undefined, 0]) {
      const { onConfirm, onCancel, view } = open(hold);
      const confirm = screen.getByRole('button', { name: '确认重建' });
      expect(confirm.className).toBe('is-danger');
      fireEvent.click(confirm);
      expect(onConfirm).toHaveBeenCalledTimes(1);
      fireEvent.click(screen.getByRole('button', { name: '取消' }));
      expect(onCancel).toHaveBeenCalledTimes(1);
      view.unmount();
    }
  });

  it('with a hold duration the confirm button must be held', () => {
    vi.useFakeTimers();
    const { onConfirm } = open(3000);
    const hold = screen.getByRole('button', { name: '确认重建' });
    expect(hold.classList.contains('hold-confirm-button')).toBe(true);
    fireEvent.click(hold);
    expect(onConfirm).not.toHaveBeenCalled();
    fireEvent.pointerDown(hold, { button: 0, pointerType: 'mouse' });
    act(() => vi.advanceTimersByTime(3000));
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('Escape anywhere in the window cancels, also while a hold runs', () => {
    vi.useFakeTimers();
    const { onConfirm, onCancel } = open(3000);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
    const hold = screen.getByRole('button', { name: '确认重建' });
    fireEvent.pointerDown(hold, { button: 0, pointerType: 'mouse' });
    act(() => vi.advanceTimersByTime(1000));
    fireEvent.keyDown(hold, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(2);
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onCancel).toHaveBeenCalledTimes(2);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('a click on the backdrop does nothing; once closed, Escape no longer cancels', () => {
    const { onCancel, onConfirm, view } = open();
    fireEvent.click(document.querySelector('.pixel-confirm-backdrop')!);
    expect(onCancel).not.toHaveBeenCalled();
    expect(onConfirm).not.toHaveBeenCalled();
    view.unmount();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onCancel).not.toHaveBeenCalled();
  });
});
