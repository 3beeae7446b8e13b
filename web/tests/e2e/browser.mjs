// The built page served on 127.0.0.1 and Debian's chromium driven by playwright-core, for the
// page's browser checks; every check prints one line and a run ends with the count line.
// Nothing leaves 127.0.0.1.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };

// Serves DIST; resolves with { origin, close }.
export async function serveDist(dist) {
  const server = createServer(async (req, res) => {
    const path = normalize(new URL(req.url, 'http://127.0.0.1').pathname).replace(/^(\.\.[/\\])+/, '');
    const file = join(dist, path === '/' ? 'index.html' : path);
    try {
      const content = await readFile(file);
      res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
      res.end(content);
    } catch {
      res.writeHead(404);
      res.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    // Loopback only: the browser's own background traffic is off, and any address that is not
    // loopback would go to a proxy that is not there.
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-domain-reliability',
      '--proxy-server=http://127.0.0.1:9',
    ],
  });
}

// Counts and prints checks; finish() prints the count line and exits with the result.
export function checker() {
  let failures = 0;
  let passes = 0;
  return {
    check(name, ok, detail = '') {
      console.log(`${ok ? 'ok' : 'FAILED'} ${name}${ok ? '' : ': ' + detail}`);
      if (ok) passes++;
      else failures++;
    },
    finish() {
      console.log(`${passes} passed, ${failures} failed`);
      process.exit(failures === 0 ? 0 : 1);
    },
  };
}

// Serves DIST, opens chromium and runs `body({ browser, origin, check })`; then exits.
export async function runInBrowser(dist, body) {
  const { origin, close } = await serveDist(dist);
  const browser = await launchChromium();
  const { check, finish } = checker();
  try {
    await body({ browser, origin, check });
  } catch (e) {
    check('page run', false, String(e));
  } finally {
    await browser.close();
    close();
  }
  finish();
}
