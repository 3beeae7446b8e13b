// Serves a built page folder on 127.0.0.1 and opens it in Debian's chromium through
// playwright-core; every check prints one line and the run ends with the count line.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };

export async function runInBrowser(dist, body) {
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
  const origin = `http://127.0.0.1:${server.address().port}`;

  const browser = await chromium.launch({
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
  let failures = 0;
  let passes = 0;
  const check = (name, ok, detail = '') => {
    console.log(`${ok ? 'ok' : 'FAILED'} ${name}${ok ? '' : ': ' + detail}`);
    if (ok) passes++;
    else failures++;
  };
  try {
    await body({ browser, origin, check });
  } catch (e) {
    check('page run', false, String(e));
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`${passes} passed, ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}
