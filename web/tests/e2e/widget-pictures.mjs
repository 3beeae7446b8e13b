// Pictures of the cash-register widget: every scene of the development gallery
// (src/features/widget/gallery.tsx: three appearances x idle, printing, notices, menu and the CRT
// faces), once as the system asks and once with reduced motion, in Chromium (playwright-core and
// Debian's chromium). Each scene is checked for its heights, the notice's place, a Chinese font
// and parts spilling out of their boxes; its picture is saved outside the repository.
//
// Usage: node tests/e2e/widget-pictures.mjs [--out DIR] [--bundle-only]
//   --out DIR      where the PNGs go (default /tmp/shots/widget)
//   --bundle-only  only build the gallery bundle into DIR/bundle (the WebKitGTK check loads it)
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import react from '@vitejs/plugin-react';

const webDir = fileURLToPath(new URL('../..', import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const outDir = option('--out', '/tmp/shots/widget');
const bundleDir = join(outDir, 'bundle');

// One classic script that defines ZorvaneWidgetGallery, and its style sheet.
async function buildGallery() {
  await build({
    configFile: false,
    root: webDir,
    logLevel: 'warn',
    plugins: [react()],
    define: { 'process.env.NODE_ENV': JSON.stringify('production') },
    build: {
      outDir: bundleDir,
      emptyOutDir: true,
      target: 'es2022',
      cssCodeSplit: false,
      lib: {
        entry: join(webDir, 'src/features/widget/gallery.tsx'),
        formats: ['iife'],
        name: 'ZorvaneWidgetGallery',
        fileName: () => 'widget-gallery.js',
        cssFileName: 'widget-gallery',
      },
    },
  });
  return {
    script: await readFile(join(bundleDir, 'widget-gallery.js'), 'utf8'),
    style: await readFile(join(bundleDir, 'widget-gallery.css'), 'utf8'),
  };
}

const bundle = await buildGallery();
if (args.includes('--bundle-only')) {
  console.log(`gallery bundle in ${bundleDir}`);
  process.exit(0);
}

let failures = 0;
let passes = 0;
function check(name, ok, detail = '') {
  console.log(`${ok ? 'ok' : 'FAILED'} ${name}${ok ? '' : ': ' + detail}`);
  if (ok) passes++;
  else failures++;
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  // Loopback only, as in sample-page.mjs: nothing may leave the machine.
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--proxy-server=http://127.0.0.1:9',
  ],
});

try {
  for (const motion of ['no-preference', 'reduce']) {
    const dir = join(outDir, motion === 'reduce' ? 'chromium-reduced-motion' : 'chromium');
    await mkdir(dir, { recursive: true });
    const page = await browser.newPage({ viewport: { width: 250, height: 270 } });
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.emulateMedia({ reducedMotion: motion });
    await page.setContent('<!doctype html><html lang="zh-CN"><head></head><body><div id="root"></div></body></html>');
    await page.addStyleTag({ content: bundle.style });
    await page.addScriptTag({ content: bundle.script });
    const scenes = await page.evaluate(() => window.ZorvaneWidgetGallery.scenes);
    for (const scene of scenes) {
      await page.setViewportSize({ width: 250, height: scene.height });
      const { layout, problems } = await page.evaluate((name) => window.ZorvaneWidgetGallery.check(name), scene.name);
      check(`${motion} ${scene.name}`, problems.length === 0, problems.join('; '));
      if (motion === 'reduce') check(`${scene.name} sees reduced motion`, layout.reducedMotion === true);
      await page.screenshot({ path: join(dir, `${scene.name}.png`) });
    }
    check(`${motion}: no script errors`, errors.length === 0, errors.join('; '));
    await page.close();
  }
} catch (e) {
  check('picture run', false, String(e?.stack ?? e));
} finally {
  await browser.close();
}
console.log(`${passes} passed, ${failures} failed; pictures in ${outDir}`);
process.exit(failures === 0 ? 0 : 1);
