// Builds the development-only bundles of the engine checks (vite.checks.config.ts) into one
// folder, with gallery.html to open the gallery in a browser.
// Usage: node scripts/build-checks.mjs [OUT_DIR]   (default dist-checks)
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { build } from 'vite';

const outDir = process.argv[2] ?? 'dist-checks';
for (const mode of ['format-table', 'gallery', 'widget-gallery']) {
  await build({ configFile: 'vite.checks.config.ts', mode, logLevel: 'warn', build: { outDir } });
}
await writeFile(
  join(outDir, 'gallery.html'),
  '<!doctype html>\n<html lang="zh-CN">\n<head><meta charset="UTF-8"><title>Zorvane gallery</title>' +
    '<link rel="stylesheet" href="gallery.css"></head>\n' +
    '<body><div id="root"></div><script src="gallery.js"></script></body>\n</html>\n',
);
