// The component gallery in Chromium (playwright-core): in each appearance its self-check
// (palette, shapes, animations, glyphs not boxes) and pictures of the notices (wide and at the
// main window's narrow width) and of both dialogs, the hold dialog mid-hold.
// Usage: node tests/e2e/gallery-shots.mjs CHECKS_DIR [SHOTS_DIR]
//   CHECKS_DIR  the output of scripts/build-checks.mjs
//   SHOTS_DIR   where the pictures go (default $ZORVANE_SHOTS_DIR, else a temporary folder)
import { mkdir, mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runInBrowser } from './browser.mjs';

const checks = process.argv[2] ?? 'dist-checks';
const shots =
  process.argv[3] ?? process.env.ZORVANE_SHOTS_DIR ?? (await mkdtemp(join(tmpdir(), 'zorvane-gallery-')));
await mkdir(shots, { recursive: true });

await runInBrowser(checks, async ({ browser, origin, check }) => {
  for (const appearance of ['retro', 'modern', 'liquid']) {
    const page = await browser.newPage({ viewport: { width: 1100, height: 760 } });
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const open = async (query) => {
      await page.goto(`${origin}/gallery.html?appearance=${appearance}${query}`);
      await page.waitForSelector('.import-job-notice');
      await page.evaluate(() => document.fonts.ready);
      // The notices enter over 0.22 s; the picture shows them at rest.
      await page.waitForTimeout(400);
    };
    const selfCheck = async (what) => {
      const failures = await page.evaluate(() => window.ZorvaneGallery.selfCheck());
      check(`${appearance} ${what}: self-check`, failures.length === 0, failures.join('; '));
    };

    await open('');
    await selfCheck('notices');
    await page.screenshot({ path: join(shots, `chromium-${appearance}-notices.png`), fullPage: true });

    await page.setViewportSize({ width: 260, height: 1000 });
    await page.waitForTimeout(100);
    const narrow = await page.evaluate(() => {
      const n = document.querySelector('.import-job-notice');
      const side = getComputedStyle(n.querySelector('.app-notice__side')).display;
      const button = n.querySelector('.app-notice__button').getBoundingClientRect();
      const body = n.querySelector('.app-notice__body').getBoundingClientRect();
      return { side, under: button.top >= body.bottom - 1, width: Math.round(n.getBoundingClientRect().width) };
    });
    check(`${appearance} narrow notice`, narrow.side === 'none' && narrow.under && narrow.width === 214, JSON.stringify(narrow));
    await page.screenshot({ path: join(shots, `chromium-${appearance}-narrow.png`), fullPage: true });
    await page.setViewportSize({ width: 1100, height: 760 });

    await open('&dialog=plain');
    await selfCheck('plain dialog');
    check(
      `${appearance} plain dialog focuses 取消`,
      (await page.evaluate(() => document.activeElement?.textContent)) === '取消',
    );
    await page.screenshot({ path: join(shots, `chromium-${appearance}-dialog.png`) });
    await page.keyboard.press('Escape');
    check(`${appearance} Escape cancels`, (await page.textContent('.gallery__log')) === 'cancel plain');

    await open('&dialog=hold');
    const hold = page.locator('.hold-confirm-button');
    await hold.hover();
    await page.mouse.down();
    const pressedAt = Date.now();
    await page.waitForTimeout(1300);
    const holding = await hold.locator('.hold-confirm-button__text').textContent();
    check(`${appearance} hold counts down`, holding === '继续按住… 2 秒', holding);
    await page.screenshot({ path: join(shots, `chromium-${appearance}-hold.png`) });
    // On a busy machine the picture can take until the hold is complete: then the dialog has
    // confirmed and closed, which is the release check's other right answer.
    const heldThrough = Date.now() - pressedAt >= 2900;
    await page.mouse.up();
    if (heldThrough && (await hold.count()) === 0) {
      check(`${appearance} a full hold confirms`, (await page.textContent('.gallery__log')) === 'confirm hold');
    } else {
      check(
        `${appearance} release resets`,
        (await hold.locator('.hold-confirm-button__text').textContent()) === '长按 3 秒确认重建',
      );
    }
    // Asked for reduced motion, the notices neither slide nor blink nor animate their bar.
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await open('');
    const still = await page.evaluate(() => {
      const n = document.querySelector('.app-notice.is-running');
      const bar = getComputedStyle(n.querySelector('.import-job-notice__track i'));
      return [
        getComputedStyle(n).animationName,
        getComputedStyle(n.querySelector('.app-notice__lamp')).animationName,
        bar.transitionDuration === '0s' || bar.transitionProperty === 'none',
      ];
    });
    check(`${appearance} reduced motion`, JSON.stringify(still) === '["none","none",true]', JSON.stringify(still));
    check(`${appearance} no script errors`, errors.length === 0, errors.join('; '));
    await page.close();
  }
  console.log(`pictures in ${shots}`);
});
