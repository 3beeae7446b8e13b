// The built page in a real browser outside the desktop shell: every view renders from the
// sample answers. Usage: node sample-page.mjs DIST
import { readFileSync } from 'node:fs';
import { runInBrowser } from './browser.mjs';

// The table the core sizes the strip's window with; the page's stylesheet adds the same widths.
const widths = JSON.parse(
  readFileSync(new URL('../../src/features/taskbar-monitor/strip-widths.json', import.meta.url), 'utf8'),
);

// The window's width in units of its height, as the core works it out from the table.
function stripWidthFactor(enabled, metrics) {
  if (!enabled) return widths.base;
  const rings = [metrics.cpu, metrics.memory, metrics.disk].filter(Boolean).length;
  const gap = rings > 0 || metrics.network ? widths.performanceGap : 0;
  return widths.base + rings * widths.performanceRing + (metrics.network ? widths.network : 0) + gap;
}

// The strip laid out in a window of factor x height, as the core sizes it, fills it exactly:
// for each metric set the content is as wide as the window.
async function stripWidthsMatchTheWindow(browser, origin, check) {
  const sets = [
    [true, { cpu: true, memory: true, disk: true, network: true }],
    [true, { cpu: false, memory: false, disk: false, network: true }],
    [true, { cpu: true, memory: false, disk: true, network: false }],
    [false, { cpu: true, memory: true, disk: true, network: true }],
  ].map(([enabled, metrics]) => [enabled, metrics, stripWidthFactor(enabled, metrics)]);
  for (const height of [40, 48, 60]) {
    for (const [enabled, metrics, factor] of sets) {
      const width = Math.round(factor * height);
      const context = await browser.newContext({ viewport: { width, height } });
      const page = await context.newPage();
      await page.addInitScript(
        ([enabled, metrics]) => {
          const data = {
            usage: null, available: false, appearance: 'modern', allowDragging: false, vertical: false,
            performanceMonitorEnabled: enabled, performanceMetrics: metrics,
            performance: { sampledAt: null, cpuPercent: null, memoryPercent: null, diskPercent: null,
              uploadBytesPerSecond: null, downloadBytesPerSecond: null, errors: {} },
          };
          window.__ZORVANE__ = {
            label: 'taskbar-monitor',
            invoke: async (cmd) => (cmd === 'get_monitor_data' ? data : null),
            listen: async () => async () => {},
          };
        },
        [enabled, metrics],
      );
      await page.goto(`${origin}/index.html?view=taskbar-monitor`);
      const shown = (enabled ? Object.values(metrics).filter(Boolean).length : 0) + 2;
      await page.waitForFunction((n) => document.querySelector('main')?.children.length === n, shown);
      const content = await page.evaluate(() => {
        const m = document.querySelector('main.taskbar-monitor');
        const first = m.children[0].getBoundingClientRect();
        const last = m.children[m.children.length - 1].getBoundingClientRect();
        return last.right - first.left + 2 * parseFloat(getComputedStyle(m).paddingLeft);
      });
      check(`strip ${factor} x ${height} fills its window`, Math.abs(content - width) <= 0.5,
        `content ${content} px, window ${width} px`);
      await context.close();
    }
  }
}

await runInBrowser(process.argv[2] ?? 'dist', async ({ browser, origin, check }) => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // No request may leave the page's own origin.
  const foreign = [];
  page.on('request', (r) => {
    if (!r.url().startsWith(origin)) foreign.push(r.url());
  });

  await page.goto(`${origin}/index.html`);
  await page.waitForSelector('.compact-shell', { state: 'attached', timeout: 15000 });
  check('compact page renders in sample mode', true);
  check('document language', (await page.getAttribute('html', 'lang')) === 'zh-CN');
  check('appearance attribute', (await page.getAttribute('html', 'data-appearance')) === 'modern');
  check('no bridge outside the shell', (await page.evaluate(() => '__ZORVANE__' in window)) === false);

  // The widget's screen opens the workspace window, which the sample shell shows at its address
  // in the same page, on the sample records; its close button comes back to the widget.
  await page.click('[aria-label="打开完整 Token 账本"]');
  await page.waitForURL(/\/index\.html\?view=ledger$/, { timeout: 15000 });
  await page.waitForSelector('.record-row:not(.record-head)', { timeout: 15000 });
  check('the widget opens the ledger on the sample records', true);
  await page.click('.workspace-controls .is-close');
  await page.waitForURL(/\/index\.html$/, { timeout: 15000 });
  await page.waitForSelector('.compact-shell', { state: 'attached', timeout: 15000 });
  check('closing the ledger comes back to the widget', true);

  await page.goto(`${origin}/index.html?view=taskbar-monitor`);
  await page.waitForSelector('[aria-label="5h额度剩余进度"]', { timeout: 15000 });
  check('monitor view shows the sample quota', true);
  await stripWidthsMatchTheWindow(browser, origin, check);

  await page.goto(`${origin}/index.html?view=Taskbar-Monitor`);
  await page.waitForSelector('.compact-shell', { state: 'attached', timeout: 15000 });
  check('a view word in other letter case is the main app', true);

  check('no script errors', errors.length === 0, errors.join('; '));
  check('no requests to other origins', foreign.length === 0, foreign.join(', '));
});
