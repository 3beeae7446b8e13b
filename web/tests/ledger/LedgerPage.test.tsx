// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { LedgerPage } from '../../src/features/ledger/LedgerPage';
import { injectBridge } from '../testing/injectBridge';
import type { Dashboard, ReceiptPage, ReceiptQuery } from '../../src/lib/types';
import { buttonNamed, dragRegions, queryButtonNamed } from '../testing/queries';
import { deferred, installFakeBridge, type Deferred, type FakeBridge } from '../testing/fakeBridge';
import { dashboardWith, ledgerPage, receipt } from '../testing/records';

let shell: FakeBridge;
beforeEach(() => {
  shell = installFakeBridge();
});
afterEach(() => injectBridge(null));

const noop = () => {};
function renderLedger(dashboard: Dashboard = dashboardWith()) {
  return render(<LedgerPage dashboard={dashboard} onSettings={noop} onMinimize={noop} onClose={noop} />);
}

// Answers list_receipts from a ledger whose size the test may change.
function ledgerOf(total: () => number) {
  shell.answer('list_receipts', (args) => {
    const q = (args as { query: ReceiptQuery }).query;
    return ledgerPage(q.page ?? 1, total());
  });
}

const queries = () =>
  shell.calls.filter((c) => c.cmd === 'list_receipts').map((c) => (c.args as { query: ReceiptQuery }).query);
const settle = () => act(async () => {});
const rows = () => Array.from(document.querySelectorAll<HTMLButtonElement>('button.record-row'));
const rowIds = () => rows().map((r) => r.textContent);
const pagination = () => document.querySelector('nav[aria-label="消费记录分页"]')!;
const pageLabels = () =>
  Array.from(pagination().querySelector('.ledger-pagination__pages')!.children).map((e) => e.textContent);

describe('the records panel', () => {
  it('an empty ledger: 0 笔, one current page, both steps disabled, the empty lines', async () => {
    ledgerOf(() => 0);
    renderLedger();
    expect(screen.getByText('正在翻阅账本…')).toBeTruthy();
    await settle();
    expect(screen.getByText('0 笔')).toBeTruthy();
    expect(pageLabels()).toEqual(['1']);
    expect(buttonNamed('第 1 页').getAttribute('aria-current')).toBe('page');
    expect(buttonNamed('上一页').disabled).toBe(true);
    expect(buttonNamed('下一页').disabled).toBe(true);
    expect(screen.getByText('/ 1')).toBeTruthy();
    expect(screen.getByText('没有符合条件的消费记录')).toBeTruthy();
    expect(screen.getByText('选择一笔记录')).toBeTruthy();
    expect(queries()).toEqual([{ page: 1, pageSize: 8, project: '' }]);
  });

  it('nine receipts give two pages; page 2 has one row and no next page', async () => {
    ledgerOf(() => 9);
    renderLedger();
    await settle();
    expect(rows()).toHaveLength(8);
    fireEvent.click(buttonNamed('下一页'));
    await settle();
    expect(rows()).toHaveLength(1);
    expect(buttonNamed('下一页').disabled).toBe(true);
    expect(buttonNamed('第 2 页').classList.contains('is-current')).toBe(true);
    expect(queries().map((q) => q.page)).toEqual([1, 2]);
  });

  it('on page 5 of 10 the buttons read 1 … 4 5 6 … 10', async () => {
    ledgerOf(() => 80);
    renderLedger();
    await settle();
    fireEvent.click(buttonNamed('第 10 页'));
    await settle();
    fireEvent.change(screen.getByLabelText('跳至'), { target: { value: '5' } });
    fireEvent.submit(screen.getByLabelText('跳至').closest('form')!);
    await settle();
    expect(pageLabels()).toEqual(['1', '…', '4', '5', '6', '…', '10']);
    expect(pagination().querySelector('.ledger-pagination__gap')!.getAttribute('aria-hidden')).toBe('true');
  });

  it('a page beyond the last reloads the last page without showing the stale answer', async () => {
    let total = 40;
    ledgerOf(() => total);
    renderLedger();
    await settle();
    fireEvent.click(buttonNamed('第 5 页'));
    await settle();
    expect(rowIds()[0]).toContain('zorvane');
    // A rebuild shrinks the ledger to two pages while page 5 is shown; the next load (page 4)
    // finds the last page is 2 and moves there.
    total = 10;
    fireEvent.click(buttonNamed('上一页'));
    await settle();
    expect(queries().map((q) => q.page)).toEqual([1, 5, 4, 2]);
    expect(rows()).toHaveLength(2);
    expect((screen.getByLabelText('跳至') as HTMLInputElement).value).toBe('2');
    expect(screen.getByText('/ 2')).toBeTruthy();
    expect(screen.getByText('10 笔')).toBeTruthy();
  });

  it('typing "a", "ab", "abc" sends three requests and shows only the answer for "abc"', async () => {
    const answers = new Map<string, Deferred<ReceiptPage>>();
    shell.answer('list_receipts', (args) => {
      const d = deferred<ReceiptPage>();
      answers.set((args as { query: ReceiptQuery }).query.project!, d);
      return d.promise;
    });
    renderLedger();
    const field = screen.getByPlaceholderText('输入项目名…');
    for (const text of ['a', 'ab', 'abc']) fireEvent.change(field, { target: { value: text } });
    await settle();
    expect(queries().map((q) => [q.project, q.page])).toEqual([
      ['', 1],
      ['a', 1],
      ['ab', 1],
      ['abc', 1],
    ]);
    const page = (name: string): ReceiptPage => ({
      items: [receipt(`${name}-1`, { projectName: `proj-${name}` })],
      total: 1,
      page: 1,
      pageSize: 8,
    });
    // Older answers arriving first neither show nor end the loading state.
    await act(async () => {
      answers.get('a')!.resolve(page('a'));
      answers.get('')!.reject('late failure');
    });
    expect(screen.getByText('正在翻阅账本…')).toBeTruthy();
    expect(rows()).toHaveLength(0);
    await act(async () => answers.get('abc')!.resolve(page('abc')));
    await act(async () => answers.get('ab')!.resolve(page('ab')));
    expect(rowIds().map((t) => t!.slice(0, 8))).toEqual(['proj-abc']);
    expect(screen.queryByText('正在翻阅账本…')).toBeNull();
    expect(buttonNamed('第 1 页')).toBeTruthy();
  });

  it('typing resets the page to 1 and sends the filter exactly as typed', async () => {
    ledgerOf(() => 40);
    renderLedger();
    await settle();
    fireEvent.click(buttonNamed('第 5 页'));
    await settle();
    fireEvent.change(screen.getByPlaceholderText('输入项目名…'), { target: { value: ' my app ' } });
    await settle();
    expect(queries().at(-1)).toEqual({ page: 1, pageSize: 8, project: ' my app ' });
    expect((screen.getByLabelText('跳至') as HTMLInputElement).value).toBe('1');
  });

  it('keeps the selected receipt by turn id across reloads and selects the first on another page', async () => {
    let order = ['r1', 'r2', 'r3'];
    shell.answer('list_receipts', (args) => {
      const q = (args as { query: ReceiptQuery }).query;
      if (q.page === 2) return { items: [receipt('p2-first'), receipt('p2-second')], total: 12, page: 2, pageSize: 8 };
      return { items: order.map((id) => receipt(id, { projectName: id })), total: 12, page: 1, pageSize: 8 };
    });
    renderLedger();
    await settle();
    const detailNumber = () => document.querySelector('.detail-receipt__header small')!.textContent;
    expect(detailNumber()).toBe('NO. R1');
    fireEvent.click(rows()[1]);
    expect(detailNumber()).toBe('NO. R2');
    expect(rows()[1].classList.contains('is-selected')).toBe(true);
    // The same turn on a reloaded page stays selected wherever it now sits.
    order = ['r0', 'r3', 'r2'];
    fireEvent.change(screen.getByPlaceholderText('输入项目名…'), { target: { value: 'r' } });
    await settle();
    expect(detailNumber()).toBe('NO. R2');
    expect(rows()[2].classList.contains('is-selected')).toBe(true);
    fireEvent.click(buttonNamed('下一页'));
    await settle();
    expect(detailNumber()).toBe('NO. P2-FIRST');
    fireEvent.click(buttonNamed('上一页'));
    await settle();
    expect(detailNumber()).toBe('NO. R0');
  });

  it('a failed first load shows its error, not an empty ledger', async () => {
    shell.fail('list_receipts', 'database is locked');
    renderLedger();
    await settle();
    expect(screen.getByText('无法读取消费记录：database is locked')).toBeTruthy();
    expect(screen.queryByText('0 笔')).toBeNull();
    expect(screen.queryByText('没有符合条件的消费记录')).toBeNull();
  });

  it('a later failed load keeps the loaded page, its count and selection, and says nothing', async () => {
    ledgerOf(() => 12);
    renderLedger();
    await settle();
    fireEvent.click(rows()[3]);
    shell.fail('list_receipts', 'database is locked');
    fireEvent.click(buttonNamed('下一页'));
    await settle();
    expect(rows()).toHaveLength(8);
    expect(rows()[3].classList.contains('is-selected')).toBe(true);
    expect(screen.getByText('12 笔')).toBeTruthy();
    expect(screen.queryByText(/database is locked/)).toBeNull();
    expect(screen.queryByText('正在翻阅账本…')).toBeNull();
  });

  it('paging controls are disabled while a page loads', async () => {
    const pending = deferred<ReceiptPage>();
    let first = true;
    shell.answer('list_receipts', (args) => {
      if (first) {
        first = false;
        return ledgerPage(1, 30);
      }
      void args;
      return pending.promise;
    });
    renderLedger();
    await settle();
    fireEvent.click(buttonNamed('下一页'));
    await settle();
    for (const name of ['上一页', '下一页', '第 1 页', '第 2 页', '跳转']) {
      expect(buttonNamed(name).disabled, name).toBe(true);
    }
    // The rows of the loaded page stay while the next one loads.
    expect(rows()).toHaveLength(8);
    expect(document.querySelector('.record-table')!.getAttribute('aria-busy')).toBe('true');
    await act(async () => pending.resolve(ledgerPage(2, 30)));
    expect(buttonNamed('跳转').disabled).toBe(false);
  });

  // Back to a page and filter that finished loading before: the new request for them is still
  // outstanding, so the page is busy until it settles. `hold` makes the requests from then on
  // wait for the test.
  const field = () => screen.getByPlaceholderText('输入项目名…');
  const returns: Array<[string, (hold: () => void) => Promise<void>]> = [
    [
      'the filter typed, loaded and cleared',
      async (hold) => {
        fireEvent.change(field(), { target: { value: 'a' } });
        await settle();
        hold();
        fireEvent.change(field(), { target: { value: '' } });
      },
    ],
    [
      'the filter typed and cleared before its answer',
      async (hold) => {
        hold();
        fireEvent.change(field(), { target: { value: 'a' } });
        fireEvent.change(field(), { target: { value: '' } });
      },
    ],
    [
      'page 2 asked, then the filter typed and cleared before either answer',
      async (hold) => {
        hold();
        fireEvent.click(buttonNamed('下一页'));
        fireEvent.change(field(), { target: { value: 'a' } });
        fireEvent.change(field(), { target: { value: '' } });
      },
    ],
    [
      'page 2, loaded, and back',
      async (hold) => {
        fireEvent.click(buttonNamed('下一页'));
        await settle();
        hold();
        fireEvent.click(buttonNamed('第 1 页'));
      },
    ],
  ];
  it.each(returns)('busy while a request is outstanding: %s', async (_label, goAndReturn) => {
    const pending: Deferred<ReceiptPage>[] = [];
    let holding = false;
    shell.answer('list_receipts', (args) => {
      if (!holding) return ledgerPage((args as { query: ReceiptQuery }).query.page ?? 1, 30);
      const d = deferred<ReceiptPage>();
      pending.push(d);
      return d.promise;
    });
    renderLedger();
    await settle();
    await goAndReturn(() => (holding = true));
    await settle();
    expect(queries().at(-1)).toEqual({ page: 1, pageSize: 8, project: '' });
    const busy = () => [
      document.querySelector('.record-table')!.getAttribute('aria-busy'),
      screen.queryByText('正在翻阅账本…') !== null,
      ...['上一页', '下一页', '第 1 页', '跳转'].map((name) => buttonNamed(name).disabled),
    ];
    expect(busy()).toEqual(['true', true, true, true, true, true]);
    // Older answers settle first; only the newest ends the busy state.
    for (const d of pending.slice(0, -1)) await act(async () => d.resolve(ledgerPage(1, 30)));
    expect(busy()[0]).toBe('true');
    await act(async () => pending.at(-1)!.resolve(ledgerPage(1, 30)));
    expect(busy()).toEqual(['false', false, true, false, false, false]);
  });

  it('an emptied jump field does nothing', async () => {
    ledgerOf(() => 30);
    renderLedger();
    await settle();
    fireEvent.change(screen.getByLabelText('跳至'), { target: { value: '' } });
    fireEvent.submit(screen.getByLabelText('跳至').closest('form')!);
    await settle();
    expect(queries()).toHaveLength(1);
  });
});

describe('costs', () => {
  const headCells = () => Array.from(document.querySelectorAll('.record-head span')).map((s) => s.textContent);

  it('with the cost shown: cost blocks with tooltips, a fourth column with the record tooltip', async () => {
    shell.answer('list_receipts', () => ({
      items: [receipt('a', { equivalentCostUsd: undefined, costStatus: 'unknownModel' }), receipt('b', { equivalentCostUsd: 0 })],
      total: 2,
      page: 1,
      pageSize: 8,
    }));
    renderLedger();
    await settle();
    expect(headCells()).toEqual(['时间 / 项目', '模型', 'Token', '等效金额']);
    expect(screen.getByText('等效金额', { selector: '.record-head span' }).getAttribute('title')).toBe(
      '按官方 API Standard 价格折算',
    );
    const costs = Array.from(document.querySelectorAll('.record-cost'));
    expect(costs.map((c) => [c.textContent, c.getAttribute('title')])).toEqual([
      ['—', '该模型暂无匹配的官方定价'],
      ['$0.00', '按多供应商官方 API Standard 普通上下文价格折算；缓存与峰谷规则按模型和记录时间应用'],
    ]);
    const cards = Array.from(document.querySelectorAll('.summary-card'));
    expect(cards.map((c) => c.className)).toEqual([
      'summary-card lime',
      'summary-card amber',
      'summary-card mint',
      'summary-card paper',
    ]);
    expect(cards.map((c) => c.querySelector('.summary-card__cost-value')!.textContent)).toEqual([
      '$1.84',
      '$8.91',
      '$27.42',
      '$58.18',
    ]);
  });

  it('with showEquivalentCost false: no cost block and three columns', async () => {
    ledgerOf(() => 1);
    renderLedger(dashboardWith({}, { showEquivalentCost: false }));
    await settle();
    expect(headCells()).toEqual(['时间 / 项目', '模型', 'Token']);
    expect(document.querySelectorAll('.summary-card__cost, .record-cost')).toHaveLength(0);
    expect(document.querySelectorAll('.summary-card.without-equivalent-cost')).toHaveLength(4);
    expect(document.querySelector('.record-table')!.classList.contains('without-equivalent-cost')).toBe(true);
  });

  it('a missing key shows the cost; a dashboard without cost shows "—" with the waiting tooltip', async () => {
    ledgerOf(() => 0);
    const dashboard = dashboardWith();
    const settings = { ...dashboard.settings } as Partial<Dashboard['settings']>;
    delete settings.showEquivalentCost;
    const summary = { ...dashboard.summary } as Partial<Dashboard['summary']>;
    delete summary.cost;
    renderLedger({ ...dashboard, settings: settings as Dashboard['settings'], summary: summary as Dashboard['summary'] });
    await settle();
    const blocks = Array.from(document.querySelectorAll('.summary-card__cost'));
    expect(blocks).toHaveLength(4);
    for (const b of blocks) {
      expect(b.textContent).toBe('等效金额—');
      expect(b.getAttribute('title')).toBe('等效金额将在账本完成定价后显示');
    }
  });
});

describe('chart, mix and detail receipt', () => {
  it('a day press selects it and the mix follows; "查看 7 日总体" goes back to the week', async () => {
    ledgerOf(() => 0);
    const dashboard = dashboardWith();
    renderLedger(dashboard);
    await settle();
    const days = Array.from(document.querySelectorAll<HTMLButtonElement>('button.pixel-chart__day'));
    expect(days).toHaveLength(7);
    const third = dashboard.dailyUsage[3];
    const [, mm, dd] = third.date.split('-');
    expect(days[3].getAttribute('aria-label')).toBe(`查看 ${mm}/${dd} 的消费数据，共 246 万 Token`);
    expect(days[3].getAttribute('title')).toBe(`${third.date}：246 万 Token`);
    expect(days[2].style.getPropertyValue('--bar-height')).toBe('0%');
    const total = () => document.querySelector('.token-mix__total')!.textContent;
    expect(total()).toBe('7 日总体 Token 总额969 万');
    fireEvent.click(days[3]);
    expect(days[3].getAttribute('aria-pressed')).toBe('true');
    expect(days[3].classList.contains('is-selected')).toBe(true);
    expect(total()).toBe(`${mm}/${dd} Token 总额246 万`);
    fireEvent.click(buttonNamed('查看 7 日总体'));
    expect(total()).toBe('7 日总体 Token 总额969 万');
    expect(queryButtonNamed('查看 7 日总体')).toBeNull();
  });

  it('the detail receipt shows meta, tokens and a title only when there is one', async () => {
    shell.answer('list_receipts', () => ({
      items: [
        receipt('019a-turn-0000abcd', { title: '修复\n登录页面', model: '' }),
        receipt('second', { title: '   ', projectName: '', projectPath: 'C:\\work\\api\\' }),
      ],
      total: 2,
      page: 1,
      pageSize: 8,
    }));
    renderLedger();
    await settle();
    const detail = () => document.querySelector('.detail-receipt') as HTMLElement;
    expect(within(detail()).getByText('NO. 0000ABCD')).toBeTruthy();
    expect(within(detail()).getByText('“修复 登录页面”')).toBeTruthy();
    expect(within(detail()).getByText('未知')).toBeTruthy();
    const lines = Array.from(detail().querySelectorAll('.detail-receipt__lines div')).map((d) => d.textContent);
    expect(lines).toEqual(['输入 TOKEN1,200', '缓存输入300', '输出 TOKEN400', '推理输出100']);
    expect(detail().querySelector('.detail-receipt__total')!.textContent).toBe('本轮合计2,000TOKENS');
    fireEvent.click(rows()[1]);
    expect(detail().querySelector('.detail-receipt__title')).toBeNull();
    expect(within(detail()).getByText('api')).toBeTruthy();
  });

  it('the top bar buttons call back', async () => {
    ledgerOf(() => 0);
    const called: string[] = [];
    render(
      <LedgerPage
        dashboard={dashboardWith()}
        onSettings={() => called.push('settings')}
        onMinimize={() => called.push('minimize')}
        onClose={() => called.push('close')}
      />,
    );
    await settle();
    for (const name of ['设置', '最小化', '关闭']) fireEvent.click(buttonNamed(name));
    expect(called).toEqual(['settings', 'minimize', 'close']);
  });

  it('the top bar and every text of its title move the window; its buttons do not', async () => {
    ledgerOf(() => 0);
    renderLedger();
    await settle();
    const bar = document.querySelector('.workspace-header')!;
    expect(dragRegions(bar)).toEqual(['workspace-header', 'workspace-header__title', 'eyebrow', 'h1']);
  });
});
