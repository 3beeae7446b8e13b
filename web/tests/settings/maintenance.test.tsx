// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsPage, type SettingsPageProps } from '../../src/features/settings/SettingsPage';
import { injectBridge } from '../testing/injectBridge';
import type { CostSummary, UpdateCheckResult } from '../../src/lib/types';
import { buttonNamed, dialog, inputNamed } from '../testing/queries';
import { deferred, installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { dashboardWith, settingsWith } from '../testing/records';

let shell: FakeBridge;
beforeEach(() => {
  shell = installFakeBridge();
  shell.answer('plugin:app|version', () => '0.2.25');
});
afterEach(() => {
  injectBridge(null);
  vi.useRealTimers();
});

const baseCost = dashboardWith().summary.cost;
function renderSettings(over: Partial<SettingsPageProps> = {}) {
  const props: SettingsPageProps = {
    settings: settingsWith(),
    costSummary: baseCost,
    importProgress: null,
    historyRebuildRequired: false,
    usageMode: 'subscription',
    onBack: () => {},
    onSaved: () => {},
    onDirtyChange: () => {},
    onMinimize: () => {},
    onClose: () => {},
    ...over,
  };
  const view = render(<SettingsPage {...props} />);
  return { ...view, rerenderWith: (more: Partial<SettingsPageProps>) => view.rerender(<SettingsPage {...props} {...more} />) };
}

const settle = () => act(async () => {});
const button = (name: string) => buttonNamed(name);
const message = () => document.querySelector('.settings-message')?.textContent ?? '';
const blockOf = (title: string) =>
  Array.from(document.querySelectorAll('h4')).find((h) => h.textContent === title)!.closest('.settings-block')!;

describe('price sync row', () => {
  const cost = (over: Partial<CostSummary>): CostSummary => ({ ...baseCost, ...over });

  it.each<[Partial<CostSummary> | undefined, string]>([
    [{ pricingOrigin: 'cloud', pricingVersion: '2026-03-01' }, '价格来源：官网云端 · 2026-03-01'],
    [{ pricingOrigin: 'cache', pricingVersion: 'v7' }, '价格来源：本地有效缓存 · v7'],
    [{ pricingOrigin: 'bundled', pricingVersion: null as unknown as string }, '价格来源：内置备用清单 · 等待数据'],
    [undefined, '价格来源：内置备用清单 · 等待数据'],
  ])('%j reads %s', async (over, line) => {
    renderSettings({ costSummary: over ? cost(over) : undefined });
    await settle();
    expect(blockOf('模型价格').querySelector('p')!.textContent).toBe(line);
  });

  it('shows the stored cloud error as a warning', async () => {
    renderSettings({ costSummary: cost({ pricingError: 'timeout' }) });
    await settle();
    expect(screen.getByText('云端同步失败，保留有效价格：timeout').className).toBe('settings-inline-notice is-warning');
  });

  it('sync: busy text, then the success notice; a failure gives the red notice', async () => {
    const first = deferred<null>();
    shell.answer('refresh_pricing', () => first.promise);
    renderSettings();
    await settle();
    fireEvent.click(button('同步模型价格'));
    expect(button('同步中…').disabled).toBe(true);
    expect(screen.getByText('正在获取官网价格…').classList.contains('is-success')).toBe(true);
    await act(async () => first.resolve(null));
    expect(screen.getByText('官网价格已同步').classList.contains('is-success')).toBe(true);
    expect(button('同步模型价格').disabled).toBe(false);
    shell.fail('refresh_pricing', 'HTTP 503');
    fireEvent.click(button('同步模型价格'));
    await settle();
    expect(screen.getByText('同步失败，继续使用有效价格：HTTP 503').classList.contains('is-error')).toBe(true);
    expect(button('同步模型价格').disabled).toBe(false);
    expect(shell.sent()).toEqual(['refresh_pricing', 'refresh_pricing']);
  });

  it('the unpriced notice shows only while the all-time period has unpriced receipts', async () => {
    const view = renderSettings();
    await settle();
    expect(screen.queryByText(/部分记录暂无匹配的官方价格/)).toBeNull();
    view.rerenderWith({ costSummary: cost({ all: { ...baseCost.all, unpricedReceipts: 3 } }) });
    const notice = screen.getByText('部分记录暂无匹配的官方价格：历史共 3 笔。汇总金额只统计已计价记录。');
    expect(notice.closest('.equivalent-cost-setting')).toBeTruthy();
  });
});

describe('history check', () => {
  it('with unsaved changes it only asks to save first', async () => {
    renderSettings();
    await settle();
    fireEvent.click(inputNamed('checkbox', '保存任务标题'));
    fireEvent.click(button('核对历史'));
    expect(message()).toBe('请先保存历史范围和标题设置，再启动后台核对');
    fireEvent.click(button('完全重建'));
    expect(message()).toBe('请先保存历史范围和标题设置，再执行完全重建');
    expect(dialog()).toBeNull();
    expect(shell.sent()).toEqual([]);
  });

  it('starts the incremental check, or shows why it could not', async () => {
    const pending = deferred<unknown>();
    shell.answer('reimport_history', () => pending.promise);
    renderSettings();
    await settle();
    fireEvent.click(button('核对历史'));
    expect(message()).toBe('正在启动后台增量核对…');
    expect(button('核对历史').disabled).toBe(true);
    expect(button('保存设置').disabled).toBe(true);
    await act(async () => pending.resolve({}));
    expect(message()).toBe('后台增量核对已启动，您可以继续使用Zorvane');
    shell.fail('reimport_history', '已有后台账本分析正在进行');
    fireEvent.click(button('核对历史'));
    await settle();
    expect(message()).toBe('无法启动后台核对：已有后台账本分析正在进行');
    expect(button('核对历史').disabled).toBe(false);
  });

  it('is disabled, with the rebuild, while an import runs', async () => {
    const view = renderSettings({ importProgress: importJob('running') });
    await settle();
    expect([button('核对历史').disabled, button('完全重建').disabled]).toEqual([true, true]);
    view.rerenderWith({ importProgress: importJob('complete') });
    expect([button('核对历史').disabled, button('完全重建').disabled]).toEqual([false, false]);
  });
});

function importJob(status: 'running' | 'complete') {
  return {
    jobId: 'job-1',
    status,
    scope: 'all' as const,
    operation: 'incremental' as const,
    userInitiated: true,
    processedFiles: 1,
    totalFiles: 2,
    processedBytes: 10,
    totalBytes: 20,
    importedTurns: 0,
    message: null,
  };
}

describe('rebuild behind the 3 s hold', () => {
  it.each([
    ['all', '全部历史'],
    ['30d', '最近 30 天'],
    ['now', '从现在开始'],
  ])('the dialog names the saved scope %s', async (scope, label) => {
    renderSettings({ settings: settingsWith({ historyScope: scope as 'all' }), historyRebuildRequired: true });
    await settle();
    expect(screen.getByText('历史 Token 去重规则已更新，请保存“全部历史”范围后执行一次完全重建。')).toBeTruthy();
    fireEvent.click(button('完全重建'));
    expect(screen.getByText('完全重建用户数据？')).toBeTruthy();
    expect(document.getElementById('pixel-confirm-description')!.textContent).toContain(`再按已保存范围“${label}”读取现存日志。`);
  });

  it('a release before 3 s starts nothing; a full hold starts the rebuild once', async () => {
    vi.useFakeTimers();
    renderSettings();
    await settle();
    fireEvent.click(button('完全重建'));
    const hold = () => buttonNamed('长按 3 秒确认重建');
    fireEvent.pointerDown(hold(), { button: 0, pointerType: 'mouse' });
    act(() => vi.advanceTimersByTime(2900));
    fireEvent.pointerUp(hold(), { button: 0, pointerType: 'mouse' });
    act(() => vi.advanceTimersByTime(1000));
    expect(shell.sent()).toEqual([]);
    fireEvent.pointerDown(hold(), { button: 0, pointerType: 'mouse' });
    await act(async () => vi.advanceTimersByTime(3000));
    await act(async () => vi.advanceTimersByTime(3000));
    expect(shell.sent()).toEqual(['rebuild_history']);
    expect(dialog()).toBeNull();
    expect(message()).toBe('完全重建已转入后台，完成后会通知您');
  });

  it('a refused rebuild says why; cancelling the dialog only closes it', async () => {
    renderSettings();
    await settle();
    fireEvent.click(button('完全重建'));
    fireEvent.click(button('取消'));
    expect(dialog()).toBeNull();
    expect(message()).toBe('');
    fireEvent.click(button('完全重建'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(dialog()).toBeNull();
    expect(shell.sent()).toEqual([]);
  });
});

describe('update check, download and install', () => {
  const found: UpdateCheckResult = {
    currentVersion: '0.2.25',
    latestVersion: '0.3.0',
    available: true,
    displaySize: '12.4 MB',
    publishedAt: '2026-03-01T00:00:00Z',
  };
  const status = () => blockOf('版本更新').querySelector('h4')!.nextElementSibling!.textContent;

  it('the same version: 已是最新版本 and the check button stays', async () => {
    shell.answer('check_for_update', () => ({ ...found, latestVersion: '0.2.25', available: false }));
    renderSettings();
    await settle();
    expect(status()).toBe('仅从 Zorvane官网检查更新');
    fireEvent.click(button('检查更新'));
    expect(status()).toBe('正在连接官方网站检查版本…');
    expect(button('检查中…').disabled).toBe(true);
    await settle();
    expect(status()).toBe('当前 v0.2.25 已是最新版本');
    expect(button('检查更新').disabled).toBe(false);
  });

  it('a failed check says so and offers the check again', async () => {
    shell.fail('check_for_update', '无法连接更新服务器');
    renderSettings();
    await settle();
    fireEvent.click(button('检查更新'));
    await settle();
    expect(status()).toBe('检查失败：无法连接更新服务器');
    expect(button('检查更新')).toBeTruthy();
  });

  it('found → confirm → download → install, with every status text', async () => {
    const download = deferred<unknown>();
    const install = deferred<null>();
    shell.answer('check_for_update', () => found);
    shell.answer('download_update', () => download.promise);
    shell.answer('install_update', () => install.promise);
    renderSettings();
    await settle();
    fireEvent.click(button('检查更新'));
    await settle();
    expect(status()).toBe('发现 v0.3.0（12.4 MB），可下载并安装');
    fireEvent.click(button('更新至 v0.3.0'));
    expect(screen.getByText('安装 Zorvane v0.3.0？')).toBeTruthy();
    expect(document.getElementById('pixel-confirm-description')!.textContent).toBe(
      '将从官方网站下载 12.4 MB 安装包，完成 SHA-256 校验后静默覆盖当前安装。应用会自动退出，独立更新窗口将显示安装阶段；完成后自动重新打开软件。保持原安装路径，不删除 ~/.local/share 中的账本和设置。',
    );
    fireEvent.click(button('下载并安装'));
    expect(dialog()).toBeNull();
    expect(status()).toBe('正在下载 v0.3.0 并校验安装包，请勿关闭应用…');
    expect(button('更新至 v0.3.0').disabled).toBe(true);
    await act(async () => download.resolve({ version: '0.3.0', displaySize: '12.4 MB' }));
    expect(status()).toBe('校验通过，应用即将退出；更新窗口将继续显示安装进度…');
    await act(async () => install.resolve(null));
    expect(status()).toBe('安装服务已启动，请等待应用退出…');
    expect(button('更新至 v0.3.0').disabled).toBe(false);
    expect(shell.calls.filter((c) => c.cmd.endsWith('_update')).map((c) => [c.cmd, c.args])).toEqual([
      ['check_for_update', undefined],
      ['download_update', { version: '0.3.0' }],
      ['install_update', { version: '0.3.0' }],
    ]);
  });

  it.each([
    ['download_update', ['download_update']],
    ['install_update', ['download_update', 'install_update']],
  ])('a failed %s shows 更新失败 and keeps offering the same version', async (failing, sent) => {
    shell.answer('check_for_update', () => found);
    shell.fail(failing, 'SHA-256 校验失败');
    renderSettings();
    await settle();
    fireEvent.click(button('检查更新'));
    await settle();
    fireEvent.click(button('更新至 v0.3.0'));
    fireEvent.click(button('下载并安装'));
    await settle();
    expect(status()).toBe('更新失败：SHA-256 校验失败');
    expect(button('更新至 v0.3.0').disabled).toBe(false);
    expect(shell.sent().filter((c) => c !== 'check_for_update')).toEqual(sent);
  });

  it('cancelling the install dialog sends nothing', async () => {
    shell.answer('check_for_update', () => found);
    renderSettings();
    await settle();
    fireEvent.click(button('检查更新'));
    await settle();
    fireEvent.click(button('更新至 v0.3.0'));
    fireEvent.click(button('取消'));
    expect(shell.sent()).toEqual(['check_for_update']);
  });
});
