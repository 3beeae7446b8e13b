// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SettingsPage, type SettingsPageProps } from '../../src/features/settings/SettingsPage';
import { injectBridge } from '../testing/injectBridge';
import type { AppSettings } from '../../src/lib/types';
import { buttonNamed, dialog, dragRegions, inputNamed } from '../testing/queries';
import { deferred, installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { dashboardWith, settingsWith } from '../testing/records';

let shell: FakeBridge;
let clock = 0;
beforeEach(() => {
  shell = installFakeBridge();
  shell.answer('plugin:app|version', () => '0.2.25');
  // The sound wrapper drops a repeat within 120 ms; each test's clock moves on by a second.
  vi.spyOn(performance, 'now').mockImplementation(() => (clock += 1000));
  document.documentElement.dataset.appearance = 'modern';
});
afterEach(() => {
  injectBridge(null);
  vi.restoreAllMocks();
});

interface Rendered {
  props: SettingsPageProps;
  saved: AppSettings[];
  dirty: boolean[];
  back: number;
  unmount(): void;
}

function renderSettings(settings: AppSettings = settingsWith(), over: Partial<SettingsPageProps> = {}): Rendered {
  const out = { saved: [] as AppSettings[], dirty: [] as boolean[], back: 0 } as Rendered;
  out.props = {
    settings,
    costSummary: dashboardWith().summary.cost,
    importProgress: null,
    historyRebuildRequired: false,
    usageMode: 'subscription',
    onBack: () => out.back++,
    onSaved: (s) => out.saved.push(s),
    onDirtyChange: (d) => out.dirty.push(d),
    onMinimize: () => {},
    onClose: () => {},
    ...over,
  };
  out.unmount = render(<SettingsPage {...out.props} />).unmount;
  return out;
}

const settle = () => act(async () => {});
const box = (name: string) => inputNamed('checkbox', name);
const radio = (name: string) => inputNamed('radio', name);
const button = (name: string) => buttonNamed(name);
const blockOf = (title: string) =>
  Array.from(document.querySelectorAll('h4')).find((h) => h.textContent === title)!.closest('.settings-block')!;
const savedSettings = () => shell.calls.filter((c) => c.cmd === 'save_settings').map((c) => (c.args as { settings: AppSettings }).settings);

describe('categories, groups and texts', () => {
  it('shows the four categories with their groups and the Linux texts', async () => {
    renderSettings();
    await settle();
    const headings = (level: number) =>
      Array.from(document.querySelectorAll(`.settings-paper h${level}`)).map((h) => [h.id, h.textContent]);
    expect(headings(2).filter(([id]) => id)).toEqual([
      ['settings-category-basic', '基础设置'],
      ['settings-category-features', '功能设置'],
      ['settings-category-data', '数据设置'],
      ['settings-category-version', '版本设置'],
    ]);
    expect(headings(3)).toEqual([
      ['settings-group-appearance', '启动与外观'],
      ['settings-group-desktop', '桌面组件'],
      ['settings-group-monitor', '任务栏与性能'],
      ['settings-group-quota', '额度显示'],
      ['settings-group-pricing', '金额与价格'],
      ['settings-group-history', '历史与隐私'],
      ['settings-group-update', '应用更新'],
    ]);
    expect(box('随系统登录启动')).toBeTruthy();
    expect(screen.getByText(/数据库保存在\s*~\/\.local\/share，不读取 auth\.json，不上传数据。/)).toBeTruthy();
    expect(screen.getByText('版本 0.2.25')).toBeTruthy();
    expect(document.querySelector('[role=radiogroup][aria-label="外观风格"]')!.className).toBe('layer-options appearance-options');
  });

  it('without a subscription the quota group is absent and its stored value is saved unchanged', async () => {
    const r = renderSettings(settingsWith({ quotaDisplayStyle: 'fiveHour' }), { usageMode: 'thirdParty' });
    await settle();
    expect(document.getElementById('settings-group-quota')).toBeNull();
    fireEvent.click(box('音效反馈'));
    fireEvent.click(button('保存设置'));
    await settle();
    expect(savedSettings()[0].quotaDisplayStyle).toBe('fiveHour');
    expect(r.saved).toHaveLength(1);
  });

  it('a failed version query reads 未知; the footer says 读取中… until it answers', async () => {
    const version = deferred<string>();
    shell.answer('plugin:app|version', () => version.promise);
    renderSettings();
    expect(screen.getByText('版本 读取中…')).toBeTruthy();
    await act(async () => version.reject('no app'));
    expect(screen.getByText('版本 未知')).toBeTruthy();
  });

  it('the header and every text of its title move the window; its buttons do not', async () => {
    renderSettings();
    await settle();
    const header = document.querySelector('.settings-header')!;
    expect(dragRegions(header)).toEqual(['workspace-header settings-header', 'workspace-header__title', 'eyebrow', 'h1']);
  });
});

describe('disable rules', () => {
  it('taskbar monitor off disables its dragging, performance and metric controls at once, values kept', async () => {
    renderSettings(settingsWith({ taskbarMonitorAllowDragging: true }));
    await settle();
    const dependants = () => [box('允许拖动任务栏监视器'), box('性能监控'), box('监控CPU'), box('监控网速')];
    const disabled = () => dependants().map((b) => b.matches(':disabled'));
    expect(disabled()).toEqual([false, false, false, false]);
    fireEvent.click(box('任务栏监视器'));
    expect(disabled()).toEqual([true, true, true, true]);
    expect(dependants().map((b) => b.checked)).toEqual([true, true, true, true]);
    expect(blockOf('允许拖动任务栏监视器').classList.contains('is-disabled')).toBe(true);
    fireEvent.click(button('保存设置'));
    await settle();
    expect(savedSettings()[0]).toMatchObject({
      taskbarMonitorEnabled: false,
      taskbarMonitorAllowDragging: true,
      performanceMonitorEnabled: true,
    });
  });

  it('performance off disables only the metric boxes', async () => {
    renderSettings();
    await settle();
    fireEvent.click(box('性能监控'));
    expect((document.querySelector('fieldset[aria-label="性能指标"]') as HTMLFieldSetElement).disabled).toBe(true);
    expect(box('允许拖动任务栏监视器').disabled).toBe(false);
  });

  it('recommended position on disables dragging and changes its description; the value stays', async () => {
    renderSettings(settingsWith({ allowDragging: true, recommendedPosition: false }));
    await settle();
    expect(blockOf('允许拖动').textContent).toContain('关闭后，紧凑组件将无法被拖动');
    fireEvent.click(box('推荐位置'));
    expect(box('允许拖动').disabled).toBe(true);
    expect(box('允许拖动').checked).toBe(true);
    expect(blockOf('允许拖动').textContent).toContain('推荐位置已启用，组件将保持固定');
    fireEvent.click(blockOf('允许拖动'));
    expect(box('允许拖动').checked).toBe(true);
  });

  it('missing keys: monitor and performance on, monitor dragging off, metrics all on', async () => {
    const stored = settingsWith() as Partial<AppSettings>;
    delete stored.taskbarMonitorEnabled;
    delete stored.performanceMonitorEnabled;
    delete stored.taskbarMonitorAllowDragging;
    delete stored.performanceMetrics;
    renderSettings(stored as AppSettings);
    await settle();
    expect([box('任务栏监视器'), box('性能监控'), box('允许拖动任务栏监视器')].map((b) => b.checked)).toEqual([
      true,
      true,
      false,
    ]);
    expect(['CPU', '内存', '磁盘', '网速'].map((m) => box(`监控${m}`).checked)).toEqual([true, true, true, true]);
  });

  it('unticking all four metric boxes saves all four false', async () => {
    renderSettings();
    await settle();
    for (const m of ['CPU', '内存', '磁盘', '网速']) fireEvent.click(box(`监控${m}`));
    fireEvent.click(button('保存设置'));
    await settle();
    expect(savedSettings()[0].performanceMetrics).toEqual({ cpu: false, memory: false, disk: false, network: false });
  });
});

describe('dirty and back', () => {
  it('a switch changed and changed back is clean, so 返回 leaves at once', async () => {
    const r = renderSettings();
    await settle();
    fireEvent.click(box('音效反馈'));
    fireEvent.click(box('音效反馈'));
    fireEvent.click(button('返回'));
    expect(r.back).toBe(1);
    expect(dialog()).toBeNull();
  });

  it('with unsaved changes 返回 asks; cancel stays, 放弃修改 goes back', async () => {
    const r = renderSettings();
    await settle();
    fireEvent.click(radio('置于底部'));
    fireEvent.click(button('返回'));
    expect(dialog()).toBeTruthy();
    expect(screen.getByText('放弃未保存的设置？')).toBeTruthy();
    expect(screen.getByText('当前修改尚未保存。返回总账后，这些修改将不会生效。')).toBeTruthy();
    fireEvent.click(button('取消'));
    expect(dialog()).toBeNull();
    expect(r.back).toBe(0);
    fireEvent.click(button('返回'));
    fireEvent.click(button('放弃修改'));
    expect(r.back).toBe(1);
  });

  it('reports every change of dirty and false when the page goes away', async () => {
    const r = renderSettings();
    await settle();
    fireEvent.click(box('保存任务标题'));
    fireEvent.click(box('保存任务标题'));
    fireEvent.click(box('保存任务标题'));
    r.unmount();
    expect(r.dirty).toEqual([true, false, true, false]);
  });
});

describe('save', () => {
  it('syncs autostart, then saves the whole working copy, then plays the saved sound', async () => {
    const r = renderSettings(settingsWith({ appearance: 'retro' }));
    await settle();
    fireEvent.click(box('随系统登录启动'));
    fireEvent.change(document.querySelector('select[aria-label="历史导入范围"]')!, { target: { value: '30d' } });
    fireEvent.click(button('保存设置'));
    await settle();
    expect(shell.sent()).toEqual(['sync_autostart', 'save_settings']);
    expect(shell.calls.find((c) => c.cmd === 'sync_autostart')!.args).toEqual({ enabled: false });
    const expected = settingsWith({ appearance: 'retro', autostart: false, historyScope: '30d' });
    expect(JSON.stringify(savedSettings()[0])).toBe(JSON.stringify(expected));
    expect(shell.calls.filter((c) => c.cmd === 'play_sound').map((c) => c.args)).toEqual([{ effect: 'settings-saved' }]);
    expect(document.querySelector('.settings-message')!.textContent).toBe('设置已保存');
    expect(r.saved).toEqual([expected]);
    expect(r.dirty.at(-1)).toBe(false);
    fireEvent.click(button('返回'));
    expect(r.back).toBe(1);
  });

  it.each([
    ['sound turned on', false, true, ['liquid-settings-saved']],
    ['sound turned off', true, false, []],
  ])('the sound follows the copy being saved: %s', async (_, before, after, effects) => {
    renderSettings(settingsWith({ soundEnabled: before, appearance: 'liquid' }));
    await settle();
    fireEvent.click(box('音效反馈'));
    expect(box('音效反馈').checked).toBe(after);
    fireEvent.click(button('保存设置'));
    await settle();
    expect(shell.calls.filter((c) => c.cmd === 'play_sound').map((c) => (c.args as { effect: string }).effect)).toEqual(
      effects,
    );
  });

  it.each([
    ['sync_autostart', ['sync_autostart']],
    ['save_settings', ['sync_autostart', 'save_settings']],
  ])('a failed %s shows 保存失败 and keeps the page dirty', async (failing, sent) => {
    const r = renderSettings();
    await settle();
    fireEvent.click(box('音效反馈'));
    shell.fail(failing, '拒绝访问');
    fireEvent.click(button('保存设置'));
    await settle();
    expect(shell.sent()).toEqual(sent);
    expect(document.querySelector('.settings-message')!.textContent).toBe('保存失败：拒绝访问');
    expect(r.saved).toEqual([]);
    expect(shell.sent({ all: true })).not.toContain('play_sound');
    expect(button('保存设置').disabled).toBe(false);
    fireEvent.click(button('返回'));
    expect(dialog()).toBeTruthy();
  });

  it('is busy while saving and sends the copy as it was when the save began', async () => {
    const pending = deferred<null>();
    shell.answer('save_settings', () => pending.promise);
    renderSettings();
    await settle();
    fireEvent.click(box('音效反馈'));
    fireEvent.click(button('保存设置'));
    await settle();
    expect(button('保存设置').disabled).toBe(true);
    expect(button('核对历史').disabled).toBe(true);
    fireEvent.click(box('保存任务标题'));
    await act(async () => pending.resolve(null));
    expect(savedSettings()[0]).toMatchObject({ soundEnabled: false, includeTitles: false });
    // The change made during the save is still unsaved.
    fireEvent.click(button('返回'));
    expect(dialog()).toBeTruthy();
  });
});

describe('appearance preview', () => {
  const root = () => document.documentElement.dataset.appearance;

  it('previews at once and brings back the saved look when the page goes away unsaved', async () => {
    const r = renderSettings(settingsWith({ appearance: 'modern' }));
    await settle();
    fireEvent.click(radio('液态玻璃'));
    expect(root()).toBe('liquid');
    fireEvent.click(radio('复古'));
    expect(root()).toBe('retro');
    fireEvent.click(button('返回'));
    fireEvent.click(button('放弃修改'));
    r.unmount();
    expect(root()).toBe('modern');
  });

  it('after a save the saved look stays when the page goes away', async () => {
    const r = renderSettings(settingsWith({ appearance: 'modern' }));
    await settle();
    fireEvent.click(radio('液态玻璃'));
    fireEvent.click(button('保存设置'));
    await settle();
    r.unmount();
    expect(root()).toBe('liquid');
  });
});

describe('settings announced while the page is open', () => {
  it('refresh the keys the user left alone, so a save keeps the widget menu change', async () => {
    renderSettings(settingsWith({ windowLayer: 'top', soundEnabled: true }));
    await settle();
    fireEvent.click(box('音效反馈'));
    act(() => shell.emit('settings-updated', settingsWith({ windowLayer: 'bottom', soundEnabled: true })));
    expect(radio('置于底部').checked).toBe(true);
    expect(box('音效反馈').checked).toBe(false);
    fireEvent.click(button('保存设置'));
    await settle();
    expect(savedSettings()[0]).toMatchObject({ windowLayer: 'bottom', soundEnabled: false });
  });

  it('leave an untouched page clean', async () => {
    const r = renderSettings(settingsWith({ allowDragging: true }));
    await settle();
    act(() => shell.emit('settings-updated', settingsWith({ allowDragging: false })));
    expect(box('允许拖动').checked).toBe(false);
    fireEvent.click(button('返回'));
    expect(r.back).toBe(1);
  });
});
