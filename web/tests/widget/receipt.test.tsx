// @vitest-environment jsdom
// The printed slip: what it says, and when it calls its parent (print, tear, auto-tear), with
// and without reduced motion.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Receipt } from '../../src/lib/types';
import { ReceiptSlip } from '../../src/features/widget/ReceiptSlip';
import { NOW, receipt, setReducedMotion } from './fixtures';

beforeEach(() => {
  vi.stubEnv('TZ', 'UTC');
  vi.useFakeTimers({ now: NOW });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
  setReducedMotion(null);
});

function slipOf() {
  return screen.getByRole('region', { name: '本轮 Token 消费小票' });
}

describe('slip content', () => {
  it('prints the turn like a shop receipt, without a cost', () => {
    const r = receipt('019a7c3e-5b2f-7d10-9e44-2c8a51f0b3d9', {
      completedAt: '2026-03-05T00:07:09.512Z',
      projectPath: '/home/lin/work/zorvane',
      projectName: 'zorvane',
      model: 'gpt-5-codex',
      title: '  整理账本页面\n的筛选逻辑  ',
      usage: {
        inputTokens: 36_420,
        cachedInputTokens: 9_999,
        cacheWriteInputTokens: 777,
        outputTokens: 2_840,
        reasoningOutputTokens: 0,
        totalTokens: 123_456_789,
      },
      equivalentCostUsd: 0.1156,
      costStatus: 'priced',
    });
    render(<ReceiptSlip receipt={r} queued={0} onTear={() => {}} />);
    const slip = slipOf();
    expect(slip.className).toBe('receipt');
    expect(slip.getAttribute('aria-busy')).toBe('false');
    expect(slip.style.getPropertyValue('--receipt-print-duration')).toBe('1400ms');
    expect(slip.style.getPropertyValue('--receipt-tear-duration')).toBe('420ms');
    const header = slip.querySelector('header')!;
    expect(Array.from(header.children, (c) => [c.tagName, c.textContent])).toEqual([
      ['SPAN', 'ZORVANE'],
      ['STRONG', '对话消费小票'],
      ['SMALL', 'NO. 51F0B3D9'],
    ]);
    const rows = (selector: string) =>
      Array.from(slip.querySelectorAll(`${selector} > div`), (row) => [
        row.querySelector('dt')?.textContent,
        row.querySelector('dd')?.textContent,
      ]);
    expect(rows('.receipt__meta')).toEqual([
      ['时间', '03/05 00:07:09'],
      ['项目', 'zorvane'],
      ['模型', 'gpt-5-codex'],
    ]);
    expect(slip.querySelector('.receipt__title')?.textContent).toBe('“整理账本页面 的筛选逻辑”');
    expect(rows('.receipt__lines')).toEqual([
      ['输入 TOKEN', '3.64 万'],
      ['缓存输入', '9,999'],
      ['输出 TOKEN', '2,840'],
      ['推理输出', '0'],
    ]);
    const total = slip.querySelector('.receipt__total')!;
    expect(Array.from(total.children, (c) => c.textContent)).toEqual(['本轮合计', '1.23 亿', 'TOKENS']);
    expect(slip.querySelector('.receipt__thanks')?.textContent).toBe('THANK YOU FOR CODING!');
    expect(slip.querySelectorAll('.receipt__dash')).toHaveLength(2);
    expect(slip.querySelector('.receipt__holes')?.getAttribute('aria-hidden')).toBe('true');
    // Neither the cost nor the fields the slip leaves out appear anywhere.
    expect(slip.textContent).not.toMatch(/\$|0\.12|777|demo-session/);
  });

  // [label, changes, [time, project, model], title block or null, number]
  const cases: Array<[string, Partial<Receipt>, [string, string, string], string | null, string]> = [
    ['a short id shows whole', { turnId: 'ab12' }, ['03/05 00:07:09', 'zorvane-demo', 'gpt-5-codex'], '“整理账本页面的筛选逻辑”', 'NO. AB12'],
    [
      'no name: the last folder of the path',
      { projectName: '', projectPath: 'C:\\work\\ledger\\' },
      ['03/05 00:07:09', 'ledger', 'gpt-5-codex'],
      '“整理账本页面的筛选逻辑”',
      'NO. EMO-TURN',
    ],
    [
      'nothing known',
      { projectName: '', projectPath: '', model: '', completedAt: '', title: null },
      ['--', '未命名项目', '未知'],
      null,
      'NO. EMO-TURN',
    ],
    ['a title of white space', { title: ' \n\t　' }, ['03/05 00:07:09', 'zorvane-demo', 'gpt-5-codex'], null, 'NO. EMO-TURN'],
    ['an unreadable time', { completedAt: 'yesterday' }, ['--', 'zorvane-demo', 'gpt-5-codex'], '“整理账本页面的筛选逻辑”', 'NO. EMO-TURN'],
  ];
  it.each(cases)('%s', (_label, changes, meta, title, number) => {
    const r = { ...receipt('demo-turn', { completedAt: new Date(NOW).toISOString() }), ...changes };
    render(<ReceiptSlip receipt={r} queued={0} onTear={() => {}} />);
    const slip = slipOf();
    expect(Array.from(slip.querySelectorAll('.receipt__meta dd'), (d) => d.textContent)).toEqual(meta);
    expect(slip.querySelector('.receipt__title')?.textContent ?? null).toBe(title);
    if (title === null) expect(slip.textContent).not.toMatch(/[“”]/);
    expect(slip.querySelector('header small')?.textContent).toBe(number);
  });

  it.each([
    [0, '20 秒后自动撕下'],
    [1, '还有 1 张'],
    [2, '还有 2 张'],
  ])('the tear note with %i waiting', (queued, note) => {
    render(<ReceiptSlip receipt={receipt('t')} queued={queued} onTear={() => {}} />);
    const button = screen.getByRole('button');
    expect(button.className).toBe('tear-button');
    expect(button.querySelector('span')?.textContent).toBe('✂');
    expect(button.querySelector('em')?.textContent).toBe(note);
    expect(button.textContent).toBe(`✂ 撕下小票${note}`);
  });
});

// Every call the slip makes, with the time since it was shown.
function recorder() {
  const calls: string[] = [];
  const start = Date.now();
  const at = (name: string) => () => calls.push(`${name}@${Date.now() - start}`);
  return { calls, onTear: at('tear'), onPrinted: at('printed'), onTearStart: at('tearStart') };
}

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

describe('slip timers', () => {
  it('left alone: printed at 1400 ms, torn at 20000 ms, gone at 20420 ms', () => {
    const r = recorder();
    render(<ReceiptSlip receipt={receipt('t')} queued={0} {...r} />);
    advance(1399);
    expect(r.calls).toEqual([]);
    advance(1);
    expect(r.calls).toEqual(['printed@1400']);
    advance(20000 - 1400 - 1);
    expect(r.calls).toEqual(['printed@1400']);
    advance(1);
    expect(r.calls).toEqual(['printed@1400', 'tearStart@20000']);
    expect(slipOf().className).toBe('receipt is-tearing');
    advance(420);
    expect(r.calls).toEqual(['printed@1400', 'tearStart@20000', 'tear@20420']);
  });

  it('under reduced motion prints at once but still waits 20 s to tear itself', () => {
    setReducedMotion(true);
    const r = recorder();
    render(<ReceiptSlip receipt={receipt('t')} queued={0} {...r} />);
    expect(r.calls).toEqual([]);
    advance(0);
    expect(r.calls).toEqual(['printed@0']);
    advance(19999);
    expect(r.calls).toEqual(['printed@0']);
    advance(1);
    expect(r.calls).toEqual(['printed@0', 'tearStart@20000']);
    // The tear ends on the next turn (a zero delay set during a fake-timer tick counts 1 ms).
    advance(1);
    expect(r.calls).toEqual(['printed@0', 'tearStart@20000', 'tear@20001']);
  });

  it.each([
    [false, ['tearStart@0', 'tear@420']],
    [true, ['printed@0', 'tearStart@0', 'tear@0']],
  ])('created with a tear request (reduced motion %s) tears at once', (reduce, calls) => {
    setReducedMotion(reduce);
    const r = recorder();
    render(<ReceiptSlip receipt={receipt('t')} queued={0} tearRequested {...r} />);
    expect(r.calls).toEqual(['tearStart@0']);
    advance(420);
    expect(r.calls.sort()).toEqual([...calls].sort());
  });

  it('a requested tear still ends under the development double mount', () => {
    const r = recorder();
    render(
      <StrictMode>
        <ReceiptSlip receipt={receipt('t')} queued={0} tearRequested {...r} />
      </StrictMode>,
    );
    advance(420);
    expect(r.calls.filter((c) => c.startsWith('tear@'))).toEqual(['tear@420']);
  });

  it('tears once, whatever triggers it again', () => {
    const r = recorder();
    const { rerender } = render(<ReceiptSlip receipt={receipt('t')} queued={0} {...r} />);
    advance(2000);
    fireEvent.click(screen.getByRole('button'));
    expect(r.calls).toEqual(['printed@1400', 'tearStart@2000']);
    const slip = slipOf();
    expect([slip.className, slip.getAttribute('aria-busy')]).toEqual(['receipt is-tearing', 'true']);
    expect((screen.getByRole('button') as HTMLButtonElement).disabled).toBe(true);
    // A second click and a request during the tear change nothing; the tear still ends once.
    fireEvent.click(screen.getByRole('button'));
    advance(100);
    rerender(<ReceiptSlip receipt={receipt('t')} queued={1} tearRequested {...r} />);
    advance(320);
    expect(r.calls).toEqual(['printed@1400', 'tearStart@2000', 'tear@2420']);
    // The auto-tear later finds the tear done.
    advance(30000);
    expect(r.calls).toHaveLength(3);
  });

  it('a request arriving later tears at once', () => {
    const r = recorder();
    const { rerender } = render(<ReceiptSlip receipt={receipt('t')} queued={0} {...r} />);
    advance(5000);
    rerender(<ReceiptSlip receipt={receipt('t')} queued={1} tearRequested {...r} />);
    expect(r.calls).toEqual(['printed@1400', 'tearStart@5000']);
    advance(420);
    expect(r.calls.at(-1)).toBe('tear@5420');
  });

  it('a parent that renders with new callbacks neither postpones nor repeats the timers', () => {
    const r = recorder();
    const fresh = () => ({
      onTear: () => r.onTear(),
      onPrinted: () => r.onPrinted(),
      onTearStart: () => r.onTearStart(),
    });
    const { rerender } = render(<ReceiptSlip receipt={receipt('t')} queued={0} {...fresh()} />);
    for (let t = 0; t < 19600; t += 700) {
      advance(700);
      rerender(<ReceiptSlip receipt={receipt('t')} queued={0} {...fresh()} />);
    }
    expect(r.calls).toEqual(['printed@1400']);
    advance(400);
    expect(r.calls).toEqual(['printed@1400', 'tearStart@20000']);
    advance(420);
    expect(r.calls).toEqual(['printed@1400', 'tearStart@20000', 'tear@20420']);
  });

  it('a slip that goes away calls nothing more', () => {
    const r = recorder();
    const { unmount } = render(<ReceiptSlip receipt={receipt('t')} queued={0} {...r} />);
    advance(500);
    unmount();
    advance(60000);
    expect(r.calls).toEqual([]);

    const second = recorder();
    const view = render(<ReceiptSlip receipt={receipt('u')} queued={0} tearRequested {...second} />);
    advance(200);
    view.unmount();
    advance(60000);
    expect(second.calls).toEqual(['tearStart@0']);
  });

  it('torn 0.5 s after it was shown, the slip is gone at 0.92 s without a ready call', () => {
    const r = recorder();
    function Parent() {
      const [shown, setShown] = useState(true);
      return shown ? (
        <ReceiptSlip
          receipt={receipt('t')}
          queued={0}
          onPrinted={r.onPrinted}
          onTearStart={r.onTearStart}
          onTear={() => {
            r.onTear();
            setShown(false);
          }}
        />
      ) : null;
    }
    render(<Parent />);
    advance(500);
    fireEvent.click(screen.getByRole('button'));
    advance(420);
    expect(screen.queryByRole('region')).toBeNull();
    advance(60000);
    expect(r.calls).toEqual(['tearStart@500', 'tear@920']);
  });
});
