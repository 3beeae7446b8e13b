// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HoldConfirmButton, holdSecondsLeft } from '../../src/components/HoldConfirmButton';

const DURATION = 3000;

function setup() {
  const onConfirm = vi.fn();
  const view = render(<HoldConfirmButton durationMs={DURATION} label="确认重建" onConfirm={onConfirm} />);
  const button = screen.getByRole('button', { name: '确认重建' });
  const bar = () => screen.getByRole('progressbar', { name: '长按确认进度' }) as HTMLProgressElement;
  const text = () => button.querySelector('.hold-confirm-button__text')!.textContent;
  const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
  const press = () => fireEvent.pointerDown(button, { button: 0, pointerType: 'mouse' });
  return { onConfirm, button, bar, text, advance, press, view };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('HoldConfirmButton', () => {
  it('fills every 50 ms and counts the seconds left', () => {
    const { press, advance, bar, text } = setup();
    expect(text()).toBe('确认重建');
    press();
    advance(49);
    expect(bar().value).toBe(0);
    expect(text()).toBe('确认重建');
    advance(1);
    expect(bar().value).toBeCloseTo(50 / DURATION, 10);
    expect(text()).toBe('继续按住… 3 秒');
    advance(950);
    expect(text()).toBe('继续按住… 2 秒');
    advance(1000); // 2,000 ms: exactly one second left
    expect(text()).toBe('继续按住… 1 秒');
  });

  it('confirms once after the full duration, however long it is held after', () => {
    const { press, advance, bar, onConfirm } = setup();
    press();
    advance(DURATION - 1);
    expect(onConfirm).not.toHaveBeenCalled();
    advance(1);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(bar().value).toBe(1);
    advance(5000);
    press(); // a press while completed and not reset is ignored
    advance(DURATION * 2);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('released at 2.9 s confirms nothing and shows the label again', () => {
    const { press, advance, button, bar, text, onConfirm } = setup();
    press();
    advance(2900);
    fireEvent.pointerUp(button);
    expect(bar().value).toBe(0);
    expect(text()).toBe('确认重建');
    advance(DURATION);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  const resets: Array<[string, (button: HTMLElement) => void]> = [
    ['pointer released', (b) => fireEvent.pointerUp(b)],
    ['pointer cancelled', (b) => fireEvent.pointerCancel(b)],
    ['pointer left the button', (b) => fireEvent.pointerLeave(b)],
    ['pointer capture lost', (b) => fireEvent.lostPointerCapture(b)],
    ['button lost focus', (b) => fireEvent.blur(b)],
    ['window lost focus', () => fireEvent.blur(window)],
    [
      'page hidden',
      () => {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        fireEvent(document, new Event('visibilitychange'));
        Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
      },
    ],
  ];
  it.each(resets)('%s: resets at once, and a new hold starts from zero', (_cause, cause) => {
    const { press, advance, button, bar, onConfirm } = setup();
    press();
    advance(1500);
    expect(bar().value).toBeGreaterThan(0);
    cause(button);
    expect(bar().value).toBe(0);
    advance(DURATION);
    expect(onConfirm).not.toHaveBeenCalled();
    expect(bar().value).toBe(0);
    press();
    advance(DURATION - 50);
    expect(onConfirm).not.toHaveBeenCalled();
    advance(50);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it.each([' ', 'Enter'])('key %j: first key-down starts, repeats are ignored, key-up resets', (key) => {
    const { advance, button, bar, onConfirm } = setup();
    button.focus();
    const down = fireEvent.keyDown(button, { key });
    expect(down).toBe(false); // the key's own effect is suppressed
    advance(1000);
    fireEvent.keyDown(button, { key, repeat: true });
    advance(1000);
    expect(bar().value).toBeCloseTo(2000 / DURATION, 10); // the repeat did not restart the clock
    fireEvent.keyUp(button, { key });
    expect(bar().value).toBe(0);
    advance(DURATION);
    expect(onConfirm).not.toHaveBeenCalled();

    // Reset by the window while the key stays down: its repeats start nothing.
    fireEvent.keyDown(button, { key });
    advance(500);
    fireEvent.blur(window);
    fireEvent.keyDown(button, { key, repeat: true });
    advance(DURATION);
    expect(bar().value).toBe(0);
    fireEvent.keyUp(button, { key });

    fireEvent.keyDown(button, { key });
    advance(DURATION);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('starts only on the primary button or a touch, and takes the focus', () => {
    const { button, advance, bar, onConfirm } = setup();
    fireEvent.pointerDown(button, { button: 2, pointerType: 'mouse' });
    fireEvent.pointerDown(button, { button: 1, pointerType: 'mouse' });
    advance(DURATION);
    expect(bar().value).toBe(0);
    expect(onConfirm).not.toHaveBeenCalled();

    fireEvent.pointerDown(button, { button: 0, pointerType: 'touch' });
    expect(document.activeElement).toBe(button);
    advance(DURATION);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('a second press during a hold does not restart it', () => {
    const { press, advance, onConfirm } = setup();
    press();
    advance(2000);
    press();
    advance(1000);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('a plain click and the context menu do nothing', () => {
    const { button, advance, bar, onConfirm } = setup();
    expect(fireEvent.click(button)).toBe(false);
    expect(fireEvent.contextMenu(button)).toBe(false);
    advance(DURATION);
    expect(bar().value).toBe(0);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('removed during a hold: no late confirm, window and document listeners gone', () => {
    const removedFromWindow = vi.spyOn(window, 'removeEventListener');
    const removedFromDocument = vi.spyOn(document, 'removeEventListener');
    const { press, advance, view, onConfirm } = setup();
    press();
    advance(1000);
    view.unmount();
    advance(DURATION);
    expect(onConfirm).not.toHaveBeenCalled();
    expect(removedFromWindow).toHaveBeenCalledWith('blur', expect.any(Function));
    expect(removedFromDocument).toHaveBeenCalledWith('visibilitychange', expect.any(Function));
    removedFromWindow.mockRestore();
    removedFromDocument.mockRestore();
  });

  it.each([
    [0, 3000, 3],
    [2000 / 3000, 3000, 1], // 1 - 2/3 is a float just above a third
    [0.999, 3000, 1],
    [1, 3000, 0],
    [0.5, 1000, 1],
  ])('progress %d of %d ms leaves %d s', (progress, duration, seconds) => {
    expect(holdSecondsLeft(progress, duration)).toBe(seconds);
  });
});
