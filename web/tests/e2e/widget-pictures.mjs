// Pictures of the cash-register widget: every scene of its development gallery
// (src/gallery/widgetScenes.tsx: three appearances x idle, printing, notices, menu and the CRT
// faces), once as the system asks and once with reduced motion, in Chromium. Each scene is
// checked for its heights, the notice's place, a Chinese font and parts spilling out of their
// boxes; its picture is saved outside the repository.
//
// Usage: node tests/e2e/widget-pictures.mjs CHECKS_DIR [--out DIR]
//   CHECKS_DIR  the engine check bundles (scripts/build-checks.mjs), with widget-gallery.js
//   --out DIR   where the PNGs go (default /tmp/shots/widget)
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { runInBrowser } from './browser.mjs';

const args = process.argv.slice(2);
const checksDir = args[0] ?? 'dist-checks';
const outAt = args.indexOf('--out');
const outDir = outAt >= 0 ? args[outAt + 1] : '/tmp/shots/widget';

// The menu item with the keyboard focus looks like a hovered one, and the pointer moves that
// look: ArrowDown lights the second item alone, the pointer over the fourth then lights the
// fourth alone.
async function checkMenuFocus(page, check, name, picture) {
  const looks = () =>
    page.evaluate(() =>
      Array.from(document.querySelectorAll('.compact-context-menu [role="menuitem"]'), (item) => {
        const style = getComputedStyle(item);
        return [style.backgroundColor, style.color, getComputedStyle(item, '::before').backgroundColor].join(' / ');
      }),
    );
  // Past the items' colour transition (0.2 s at most).
  const settleLook = () => page.waitForTimeout(300);
  await page.keyboard.press('ArrowDown');
  await settleLook();
  const keyed = await looks();
  await page.screenshot({ path: picture });
  const fourth = await page.locator('.compact-context-menu [role="menuitem"]').nth(3).boundingBox();
  await page.mouse.move(fourth.x + fourth.width / 2, fourth.y + fourth.height / 2);
  await settleLook();
  const pointed = await looks();
  await page.mouse.move(0, 0);
  const plain = keyed[0];
  const lit = keyed.flatMap((look, i) => (look !== plain ? [i] : []));
  const litByPointer = pointed.flatMap((look, i) => (look !== plain ? [i] : []));
  check(`${name}: the focused item looks hovered`,
    lit.join() === '1' && litByPointer.join() === '3' && pointed[3] === keyed[1],
    `keys ${keyed.join(' | ')}; pointer ${pointed.join(' | ')}`);
}

await runInBrowser(checksDir, async ({ browser, origin, check }) => {
  for (const motion of ['no-preference', 'reduce']) {
    const dir = join(outDir, motion === 'reduce' ? 'chromium-reduced-motion' : 'chromium');
    await mkdir(dir, { recursive: true });
    const page = await browser.newPage({ viewport: { width: 250, height: 270 } });
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.emulateMedia({ reducedMotion: motion });
    await page.setContent('<!doctype html><html lang="zh-CN"><head></head><body><div id="root"></div></body></html>');
    await page.addStyleTag({ url: `${origin}/widget-gallery.css` });
    await page.addScriptTag({ url: `${origin}/widget-gallery.js` });
    const scenes = await page.evaluate(() => window.ZorvaneWidgetGallery.scenes);
    check(`${motion}: the gallery has its scenes`, scenes.length >= 24, String(scenes.length));
    for (const scene of scenes) {
      await page.setViewportSize({ width: 250, height: scene.height });
      const { layout, problems } = await page.evaluate((name) => window.ZorvaneWidgetGallery.check(name), scene.name);
      check(`${motion} ${scene.name}`, problems.length === 0, problems.join('; '));
      check(`${motion} ${scene.name}: the page's motion answer`, layout.reducedMotion === (motion === 'reduce'));
      await page.screenshot({ path: join(dir, `${scene.name}.png`) });
      if (scene.state === 'menu') await checkMenuFocus(page, check, `${motion} ${scene.name}`, join(dir, `${scene.name}-focus.png`));
    }
    check(`${motion}: no script errors`, errors.length === 0, errors.join('; '));
    await page.close();
  }
  console.log(`pictures in ${outDir}`);
});
