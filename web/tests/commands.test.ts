import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ShellBridge } from '../src/lib/bridge';
import { injectBridge, standInSampleShell } from './testing/injectBridge';
import * as commands from '../src/lib/commands';
import { sampleSettings } from '../src/lib/samples';

interface Sent {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

function fakeBridge(answer: (cmd: string) => unknown = () => null) {
  const sent: Sent[] = [];
  const bridge: ShellBridge = {
    label: 'main',
    invoke(cmd, args) {
      sent.push({ cmd, args });
      const value = answer(cmd);
      return value instanceof Error ? Promise.reject(value.message) : Promise.resolve(value);
    },
    async listen() {
      return async () => {};
    },
  };
  return { bridge, sent };
}

describe('command wrappers inside the desktop shell', () => {
  afterEach(() => injectBridge(null));

  it('send exactly the argument object of each command', async () => {
    const { bridge, sent } = fakeBridge();
    injectBridge(bridge);
    await commands.getDashboard();
    await commands.getMonitorData();
    await commands.saveMonitorPosition(-12, 1040);
    await commands.refreshPricing();
    await commands.listReceipts({ page: 2, pageSize: 30, project: 'zor' });
    await commands.initializeHistory('30d', true);
    await commands.saveSettings(sampleSettings);
    await commands.syncAutostart(false);
    await commands.openWorkspace('settings');
    await commands.closeWorkspace();
    await commands.getAppVersion();
    await commands.reimportHistory();
    await commands.rebuildHistory();
    await commands.cancelHistoryImport();
    await commands.checkForUpdate();
    await commands.downloadUpdate('0.2.26');
    await commands.installUpdate('0.2.26');
    expect(sent).toEqual([
      { cmd: 'get_dashboard', args: undefined },
      { cmd: 'get_monitor_data', args: undefined },
      { cmd: 'save_monitor_position', args: { x: -12, y: 1040 } },
      { cmd: 'refresh_pricing', args: undefined },
      { cmd: 'list_receipts', args: { query: { page: 2, pageSize: 30, project: 'zor' } } },
      { cmd: 'initialize_history', args: { scope: '30d', includeTitles: true } },
      { cmd: 'save_settings', args: { settings: sampleSettings } },
      { cmd: 'sync_autostart', args: { enabled: false } },
      { cmd: 'open_workspace', args: { view: 'settings' } },
      { cmd: 'close_workspace', args: undefined },
      { cmd: 'plugin:app|version', args: undefined },
      { cmd: 'reimport_history', args: undefined },
      { cmd: 'rebuild_history', args: undefined },
      { cmd: 'cancel_history_import', args: undefined },
      { cmd: 'check_for_update', args: undefined },
      { cmd: 'download_update', args: { version: '0.2.26' } },
      { cmd: 'install_update', args: { version: '0.2.26' } },
    ]);
  });

  it('resolve with the answer and reject with the error text', async () => {
    const { bridge } = fakeBridge((cmd) =>
      cmd === 'cancel_history_import' ? false : new Error('已有后台账本分析正在进行'),
    );
    injectBridge(bridge);
    await expect(commands.cancelHistoryImport()).resolves.toBe(false);
    await expect(commands.reimportHistory()).rejects.toBe('已有后台账本分析正在进行');
  });
});

describe('command wrappers on the sample shell of a plain browser', () => {
  beforeEach(() => standInSampleShell());
  afterEach(() => injectBridge(null));

  it('answer the samples', async () => {
    const dashboard = await commands.getDashboard();
    expect(dashboard.usageMode).toBe('subscription');
    expect(dashboard.usage?.planType).toBe('plus');
    expect(dashboard.usage?.primary).toMatchObject({ windowMinutes: 300, usedPercent: 28, remainingPercent: 72 });
    expect(dashboard.usage?.secondary).toMatchObject({ windowMinutes: 10080, usedPercent: 34 });
    expect(dashboard.summary).toMatchObject({
      todayTokens: 248_620,
      weekTokens: 1_486_320,
      monthTokens: 4_820_640,
      allTokens: 8_932_450,
      turnCount: 86,
    });
    expect(dashboard.summary.cost.week).toMatchObject({ amountUsd: 8.91, status: 'complete' });
    expect(dashboard.recentReceipts).toHaveLength(1);
    await expect(commands.getAppVersion()).resolves.toBe('0.2.25');
    await expect(commands.cancelHistoryImport()).resolves.toBe(true);
    await expect(commands.saveSettings(sampleSettings)).resolves.toBeUndefined();
    await expect(commands.downloadUpdate('1.0.0')).resolves.toEqual({
      version: '1.0.0',
      displaySize: '4.0 MB',
    });
    const check = await commands.checkForUpdate();
    expect(check).toMatchObject({ currentVersion: '0.2.25', latestVersion: '0.2.25', available: false });
    const job = await commands.rebuildHistory();
    expect(job).toMatchObject({
      status: 'running',
      scope: 'all',
      operation: 'rebuild',
      userInitiated: true,
      totalFiles: 12,
      totalBytes: 96_000_000,
      message: '后台账本分析已启动',
    });
    expect(job.jobId).toMatch(/^mock-\d+$/);
    expect((await commands.initializeHistory('now', false)).scope).toBe('now');
    const third = await commands.listReceipts({ page: 3, pageSize: 8 });
    expect(third.items.map((r) => r.turnId)).toEqual(['demo-16', 'demo-17']);
    expect((await commands.listReceipts({ page: 4, pageSize: 8 })).items).toEqual([]);
  });
});
