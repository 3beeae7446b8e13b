// The built page in a real browser outside the desktop shell: every view renders from the
// sample answers. Usage: node sample-page.mjs DIST
import { runInBrowser } from './browser.mjs';
import { checkStripWidths } from './strip-widths.mjs';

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

  await page.goto(`${origin}/index.html?view=taskbar-monitor`);
  await page.waitForSelector('[aria-label="5h额度剩余进度"]', { timeout: 15000 });
  check('monitor view shows the sample quota', true);
  await checkStripWidths({ browser, origin, check });

  await page.goto(`${origin}/index.html?view=Taskbar-Monitor`);
  await page.waitForSelector('.compact-shell', { state: 'attached', timeout: 15000 });
  check('a view word in other letter case is the main app', true);

  check('no script errors', errors.length === 0, errors.join('; '));
  check('no requests to other origins', foreign.length === 0, foreign.join(', '));
});
