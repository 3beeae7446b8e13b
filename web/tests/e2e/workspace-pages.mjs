// The ledger and settings pages of the built page in Chromium, inside a fake desktop shell
// (label "workspace") that answers the core's commands from a small ledger of 24 receipts.
// Checks what only a real engine shows: the jump field's own validation, the width layouts and
// the liquid background picture, and the accent buttons under the pointer (pictures saved
// outside the repository). Usage: node workspace-pages.mjs DIST [--out DIR]
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { checker, launchChromium, serveDist } from './browser.mjs';

const args = process.argv.slice(2);
const dist = args[0] ?? 'dist';
const outAt = args.indexOf('--out');
const outDir = outAt >= 0 ? args[outAt + 1] : '/tmp/shots/workspace';
const { check, finish } = checker();

// Runs in the page before its scripts: the bridge object the shell would inject.
function fakeShell() {
  const day = (offset) => {
    const d = new Date();
    d.setDate(d.getDate() - offset);
    const pad = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  };
  const period = (amountUsd) => ({ amountUsd, pricedReceipts: 24, unpricedReceipts: 0, status: 'complete' });
  const settings = {
    onboardingComplete: true, historyScope: 'all', includeTitles: false, windowLayer: 'top',
    allowDragging: true, recommendedPosition: false, autostart: true, compactMode: true,
    appearance: 'retro', showEquivalentCost: true, quotaDisplayStyle: 'week', soundEnabled: false,
    taskbarMonitorEnabled: true, taskbarMonitorAllowDragging: false, taskbarMonitorPosition: null,
    performanceMonitorEnabled: true, performanceMetrics: { cpu: true, memory: true, disk: true, network: true },
  };
  const receipt = (n) => ({
    turnId: `turn-${String(n).padStart(8, '0')}`, sessionId: 's', startedAt: '2026-03-02T09:00:00Z',
    completedAt: '2026-03-02T10:00:00Z', projectPath: `/home/ana/project-${n % 3}`, projectName: `project-${n % 3}`,
    model: 'gpt-5.1-codex', title: n % 2 ? '把账本的分页改成跳转表单' : null,
    usage: { inputTokens: 12000, cachedInputTokens: 3000, cacheWriteInputTokens: 0, outputTokens: 4000,
      reasoningOutputTokens: 1000, totalTokens: 20000 },
    equivalentCostUsd: 0.12, costStatus: 'priced',
  });
  const dashboard = {
    usage: null, usageMode: 'subscription',
    summary: { todayTokens: 248620, weekTokens: 1486320, monthTokens: 4820640, allTokens: 480000,
      inputTokens: 0, cachedInputTokens: 0, outputTokens: 0, reasoningOutputTokens: 0, turnCount: 24,
      cost: { today: period(1.84), week: period(8.91), month: period(27.42), all: period(2.88),
        pricingVersion: '2026-03-01', pricingSourceUrl: '', pricingSourceUrls: [], pricingOrigin: 'bundled',
        pricingUpdatedAt: '2026-03-01T00:00:00Z', pricingError: null } },
    dailyUsage: [6, 5, 4, 3, 2, 1, 0].map((o, i) => ({ date: day(o), inputTokens: i * 500, cachedInputTokens: i * 200,
      outputTokens: i * 200, reasoningOutputTokens: i * 100, totalTokens: i * 1000 })),
    recentReceipts: [], settings, sourceStatus: 'connected', lastSuccessAt: null, usageError: null,
    activeTaskCount: 0, importProgress: null, historyRebuildRequired: false,
  };
  const calls = [];
  window.__calls = calls;
  window.__ZORVANE__ = {
    label: 'workspace',
    async invoke(cmd, args) {
      calls.push({ cmd, args });
      if (cmd === 'get_dashboard') return dashboard;
      if (cmd === 'plugin:app|version') return '0.2.25';
      if (cmd === 'check_for_update') {
        return { currentVersion: '0.2.25', latestVersion: '0.3.0', available: true, displaySize: '4.0 MB',
          publishedAt: '2026-03-01T00:00:00Z' };
      }
      if (cmd === 'list_receipts') {
        const { page, pageSize } = args.query;
        const items = [];
        for (let n = (page - 1) * pageSize; n < Math.min(24, page * pageSize); n++) items.push(receipt(n + 1));
        return { items, total: 24, page, pageSize };
      }
      return null;
    },
    async listen() {
      return async () => {};
    },
  };
}

const server = await serveDist(dist);
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 815 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const foreign = [];
  page.on('request', (r) => {
    if (!r.url().startsWith(server.origin)) foreign.push(r.url());
  });
  await page.addInitScript(fakeShell);
  await page.goto(`${server.origin}/index.html?view=ledger`);
  await page.waitForSelector('text=TOKEN 消费总账', { timeout: 15000 });
  await page.waitForSelector('.record-row:not(.record-head)', { timeout: 15000 });
  check('ledger page renders in the workspace window', true);

  const receiptPages = () =>
    page.evaluate(() => window.__calls.filter((c) => c.cmd === 'list_receipts').map((c) => c.args.query.page));
  const jump = page.locator('#ledger-jump-page');
  for (const value of ['0', '99', '2.5']) {
    const before = await receiptPages();
    await jump.fill(value);
    await page.getByRole('button', { name: '跳转' }).click();
    await page.waitForTimeout(150);
    const valid = await jump.evaluate((el) => el.checkValidity());
    const after = await receiptPages();
    const current = await page.locator('.ledger-pagination .is-current').textContent();
    check(`jump field refuses ${value}`, !valid && after.length === before.length && current === '1',
      `valid=${valid} loads=${after.join(',')} current=${current}`);
  }
  await jump.fill('3');
  await jump.press('Enter');
  await page.waitForSelector('.ledger-pagination .is-current:text-is("3")', { timeout: 5000 });
  check('jump to 3 by Enter', (await receiptPages()).at(-1) === 3);

  const detailShown = () => page.locator('.detail-panel').isVisible();
  const gridColumns = () =>
    page.locator('.ledger-grid').evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
  check('at 1280 px three panels', (await detailShown()) && (await gridColumns()) === 3);
  await page.setViewportSize({ width: 850, height: 815 });
  check('at 850 px two columns, detail hidden', !(await detailShown()) && (await gridColumns()) === 2);
  await page.setViewportSize({ width: 851, height: 815 });
  check('at 851 px the detail is back', await detailShown());
  const grid = await page.locator('.ledger-grid').boundingBox();
  check('grid height is the window less 200 px', Math.round(grid.height) === 615, `${grid.height}`);

  await page.getByRole('button', { name: '设置' }).click();
  await page.waitForSelector('text=REGISTER CONTROL PANEL', { timeout: 5000 });
  const headerHeight = () => page.locator('.settings-header').evaluate((el) => el.getBoundingClientRect().height);
  const blockColumns = () =>
    page.locator('.settings-block').first().evaluate((el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
  check('settings at 851 px: 80 px header, two-column blocks', (await headerHeight()) === 80 && (await blockColumns()) === 2);
  await page.setViewportSize({ width: 760, height: 815 });
  check('settings at 760 px: 124 px header, stacked blocks', (await headerHeight()) === 124 && (await blockColumns()) === 1);
  // Measured from the inside of the header's bottom rule.
  const gap = await page.evaluate(() => {
    const header = document.querySelector('.settings-header');
    const actions = document.querySelector('.settings-header-actions').getBoundingClientRect();
    return header.getBoundingClientRect().top + header.clientTop + header.clientHeight - actions.bottom;
  });
  check('narrow header keeps its buttons 12 px above the bottom', Math.round(gap) === 12, `${gap}`);
  const overflow = await page.evaluate(() => document.querySelector('.settings-paper').scrollWidth <= innerWidth);
  check('nothing wider than the window at 760 px', overflow);

  // The preview switches this window to liquid, whose shells draw the packed picture.
  await page.setViewportSize({ width: 1280, height: 815 });
  await page.getByRole('radio', { name: '液态玻璃' }).check({ force: true });
  const picture = await page.locator('.settings-shell').evaluate((el) => getComputedStyle(el).backgroundImage);
  const url = /url\("([^"]+liquid-workspace-background-[\w-]+\.png)"\)/.exec(picture)?.[1];
  check('liquid shell names the hashed picture', Boolean(url), picture);
  if (url) {
    const size = await page.evaluate(async (src) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    }, url);
    check('the picture loads at 1672 x 941', size[0] === 1672 && size[1] === 941, size.join('x'));
  }
  await page.getByRole('radio', { name: '现代' }).check({ force: true });
  const modernPicture = await page.locator('.settings-shell').evaluate((el) => getComputedStyle(el).backgroundImage);
  check('modern drops the picture', !modernPicture.includes('liquid-workspace-background'), modernPicture);

  // The accent buttons keep their accent fill and text under the pointer and while pressed, in
  // every appearance. The press is let go away from the button, so nothing is clicked.
  await mkdir(outDir, { recursive: true });
  await page.getByRole('button', { name: '检查更新' }).click();
  const ready = page.getByRole('button', { name: /^更新至 v0\.3\.0$/ });
  await ready.waitFor({ timeout: 5000 });
  const accentButtons = [
    ['save', page.getByRole('button', { name: '保存设置' })],
    ['update', ready],
  ];
  const colours = (button) =>
    button.evaluate((el) => {
      const style = getComputedStyle(el);
      return [style.backgroundColor, style.color, style.borderTopColor].join(' / ');
    });
  // Past the longest control transition (0.2 s).
  const settleLook = () => page.waitForTimeout(300);
  for (const [appearance, label] of [['retro', '复古'], ['modern', '现代'], ['liquid', '液态玻璃']]) {
    await page.getByRole('radio', { name: label }).check({ force: true });
    for (const [name, button] of accentButtons) {
      await button.scrollIntoViewIfNeeded();
      await page.mouse.move(1, 1);
      await settleLook();
      const box = await button.boundingBox();
      const clip = { x: box.x - 16, y: box.y - 12, width: box.width + 32, height: box.height + 24 };
      const shot = (state) => page.screenshot({ path: join(outDir, `accent-${appearance}-${name}-${state}.png`), clip });
      const rest = await colours(button);
      await shot('rest');
      await button.hover();
      await settleLook();
      const hovered = await colours(button);
      await shot('hover');
      await page.mouse.down();
      await settleLook();
      const pressed = await colours(button);
      await shot('pressed');
      await page.mouse.move(1, 1);
      await page.mouse.up();
      const [fill, ink] = rest.split(' / ');
      check(`${appearance} ${name}: accent kept on hover and press`, hovered === rest && pressed === rest && fill !== ink,
        `rest ${rest}; hover ${hovered}; pressed ${pressed}`);
    }
  }
  check('the accent checks clicked nothing', (await page.locator('[role="alertdialog"]').count()) === 0
    && !(await page.evaluate(() => window.__calls.some((c) => c.cmd === 'save_settings'))));
  console.log(`pictures in ${outDir}`);

  check('no script errors', errors.length === 0, errors.join('; '));
  check('no requests to other origins', foreign.length === 0, foreign.join(', '));
} catch (e) {
  check('page run', false, String(e));
} finally {
  await browser.close();
  server.close();
}
finish();
