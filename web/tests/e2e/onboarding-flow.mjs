// The first run in a real browser: the built page with a scripted desktop shell in place of
// the program (the bridge object is defined before any page script runs, as the program's own
// start script does). The first dashboard read fails, the boot screen shows why and asks again;
// the first-run screen then starts the import and hands over to the widget.
// Usage: node onboarding-flow.mjs DIST [PICTURE_FOLDER]
import { mkdir } from 'node:fs/promises';
import { runInBrowser } from './browser.mjs';

const pictures = process.argv[3];

// Runs inside the page: a shell that records what the page asks for.
function scriptedShell() {
  const period = { amountUsd: 0, pricedReceipts: 0, unpricedReceipts: 0, status: 'complete' };
  const settings = {
    onboardingComplete: false,
    historyScope: 'all',
    includeTitles: false,
    windowLayer: 'top',
    allowDragging: true,
    recommendedPosition: false,
    autostart: true,
    compactMode: true,
    appearance: new URLSearchParams(location.hash.slice(1)).get('appearance') ?? 'modern',
    showEquivalentCost: true,
    quotaDisplayStyle: 'week',
    soundEnabled: true,
    taskbarMonitorEnabled: true,
    taskbarMonitorAllowDragging: false,
    taskbarMonitorPosition: null,
    performanceMonitorEnabled: true,
    performanceMetrics: { cpu: true, memory: true, disk: true, network: true },
  };
  const day = (n) => {
    const d = new Date(Date.now() - n * 86400000);
    const pad = (v) => String(v).padStart(2, '0');
    return {
      date: `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`,
      inputTokens: 0,
      cachedInputTokens: 0,
      outputTokens: 0,
      reasoningOutputTokens: 0,
      totalTokens: 0,
    };
  };
  const dashboard = () => ({
    usage: null,
    usageMode: 'unknown',
    summary: {
      todayTokens: 0,
      weekTokens: 0,
      monthTokens: 0,
      allTokens: 0,
      inputTokens: 0,
      cachedInputTokens: 0,
      outputTokens: 0,
      reasoningOutputTokens: 0,
      turnCount: 0,
      cost: {
        today: period,
        week: period,
        month: period,
        all: period,
        pricingVersion: '2026-03-01',
        pricingSourceUrl: '',
        pricingSourceUrls: [],
        pricingOrigin: 'bundled',
        pricingUpdatedAt: '',
        pricingError: null,
      },
    },
    dailyUsage: [6, 5, 4, 3, 2, 1, 0].map(day),
    recentReceipts: [],
    settings: { ...settings },
    sourceStatus: 'connected',
    lastSuccessAt: null,
    usageError: null,
    activeTaskCount: 0,
    importProgress: null,
    historyRebuildRequired: false,
  });

  const log = [];
  let dashboardReads = 0;
  const answers = {
    get_dashboard() {
      dashboardReads += 1;
      if (dashboardReads === 1 && location.hash.includes('fail')) throw 'database is locked';
      return dashboard();
    },
    initialize_history(args) {
      settings.onboardingComplete = true;
      settings.historyScope = args.scope;
      settings.includeTitles = args.includeTitles;
      return {
        jobId: 'job-7',
        status: 'running',
        scope: args.scope,
        operation: 'initial',
        userInitiated: true,
        processedFiles: 0,
        totalFiles: 12,
        processedBytes: 0,
        totalBytes: 96000000,
        importedTurns: 0,
        message: '后台账本分析已启动',
      };
    },
    'plugin:window|current_monitor': () => ({
      name: 'screen',
      scaleFactor: 1,
      position: { x: 0, y: 0 },
      size: { width: 1366, height: 768 },
      workArea: { position: { x: 0, y: 0 }, size: { width: 1366, height: 728 } },
    }),
    'plugin:window|outer_size': () => ({ width: 680, height: 688 }),
    'plugin:window|outer_position': () => ({ x: 343, y: 40 }),
  };
  window.__shellLog = log;
  window.__ZORVANE__ = {
    label: 'main',
    async invoke(cmd, args) {
      log.push([cmd, args ?? null]);
      const answer = answers[cmd];
      return answer ? answer(args) : null;
    },
    async listen() {
      return async () => {};
    },
  };
}

await runInBrowser(process.argv[2] ?? 'dist', async ({ browser, origin, check }) => {
  for (const appearance of ['modern', 'retro', 'liquid']) {
    const page = await browser.newPage({ viewport: { width: 680, height: 688 } });
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.addInitScript(scriptedShell);
    // The boot retry once: the first dashboard read fails in the first appearance only.
    const failFirst = appearance === 'modern';
    await page.goto(`${origin}/index.html#appearance=${appearance}${failFirst ? '&fail' : ''}`);
    const log = () => page.evaluate(() => window.__shellLog.map(([cmd, args]) => [cmd, args]));

    if (failFirst) {
      await page.waitForSelector('.boot-screen small', { timeout: 15000 });
      const boot = await page.textContent('.boot-screen');
      check('the boot screen tells why', boot === '█正在启动 Zorvane…无法读取账本：database is locked', boot);
      if (pictures) {
        await mkdir(pictures, { recursive: true });
        await page.screenshot({ path: `${pictures}/boot-chromium.png` });
      }
    }
    // After a failure the dashboard is asked for again 5 s later.
    await page.waitForSelector('.onboarding-shell', { timeout: 15000 });
    check(`${appearance}: the first-run screen`, true);
    check(
      `${appearance}: the appearance of the settings`,
      (await page.getAttribute('html', 'data-appearance')) === appearance,
    );
    await page.waitForFunction(() => window.__shellLog.some(([cmd]) => cmd === 'plugin:window|center'));
    const sized = (await log()).filter(([cmd]) => cmd === 'plugin:window|set_size').map(([, a]) => `${a.width}x${a.height}`);
    check(`${appearance}: first run sized to the monitor`, sized.join() === '680x688', sized.join());

    check(`${appearance}: "all" shows the background note`, (await page.locator('.background-import-note').count()) === 1);
    await page.click('text=从现在开始');
    check(`${appearance}: "now" hides it`, (await page.locator('.background-import-note').count()) === 0);
    await page.click('text=最近 30 天');
    check(`${appearance}: the chosen option is marked`, (await page.locator('label.is-checked').textContent()).includes('最近 30 天'));
    await page.click('text=显示任务标题');
    if (pictures) await page.screenshot({ path: `${pictures}/onboarding-${appearance}-chromium.png`, fullPage: true });

    await page.click('text=开始营业 →');
    await page.waitForSelector('.compact-shell', { state: 'attached', timeout: 15000 });
    check(`${appearance}: the widget replaces the first-run screen`, true);
    await page.waitForFunction(() =>
      window.__shellLog.some(([cmd, a]) => cmd === 'plugin:window|set_size' && a.width === 250),
    );
    const commands = (await log()).map(([cmd]) => cmd).filter((cmd) => !cmd.startsWith('plugin:') && cmd !== 'play_sound');
    const started = commands.indexOf('initialize_history');
    const order = commands.slice(started, started + 3).join(' → ');
    check(
      `${appearance}: initialize_history → sync_autostart → get_dashboard`,
      order === 'initialize_history → sync_autostart → get_dashboard' &&
        commands.slice(0, started).every((cmd) => cmd === 'get_dashboard'),
      commands.join(' → '),
    );
    const init = (await log()).find(([cmd]) => cmd === 'initialize_history')[1];
    check(`${appearance}: the chosen scope and titles`, init.scope === '30d' && init.includeTitles === true, JSON.stringify(init));
    const last = (await log()).filter(([cmd]) => cmd === 'plugin:window|set_size').at(-1)[1];
    // The running job the user started hangs its notice below the register.
    const expected = appearance === 'liquid' ? 420 : 395;
    check(`${appearance}: the widget's window`, last.width === 250 && last.height === expected, JSON.stringify(last));
    check(`${appearance}: no script errors`, errors.length === 0, errors.join('; '));
    await page.close();
  }
});
