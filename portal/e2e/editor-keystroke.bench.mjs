// Keystroke-to-paint of the code editor in Chromium, for a 2 MB and a 20 KB source text in the same run.
// Each key is timed from its keydown to the end of the frame that shows it (an animation frame, then a
// task after it, so style, layout and paint are included). Needs the build with the tools gallery:
//   npx vite build --config e2e/gallery/vite.tools.config.mjs --outDir dist-<you> --emptyOutDir
//   node e2e/editor-keystroke.bench.mjs dist-<you> [keys per size]
// A bare browser text area with the same texts is measured too, as the floor the editor sits on.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const portal = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dist = path.resolve(portal, process.argv[2] ?? 'dist');
const KEYS = Number(process.argv[3] ?? 60);
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.woff2': 'font/woff2' };

const server = http.createServer((req, res) => {
  const file = path.join(dist, decodeURIComponent(new URL(req.url, 'http://x').pathname));
  if (!file.startsWith(dist) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
  res.end(fs.readFileSync(file));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/e2e/gallery/tools.html`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: q(0.5).toFixed(2), p90: q(0.9).toFixed(2), max: s[s.length - 1].toFixed(2) };
};

try {
  const MB2 = 2 * 1024 * 1024;
  for (const [label, chars, bare] of [['2 MB', MB2, false], ['2 MB, the bare text area', MB2, true], ['20 KB', 20 * 1024, false], ['20 KB, the bare text area', 20 * 1024, true]]) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(`${base}?bench=${chars}${bare ? '&bare=1' : ''}`);
    // A large text is held by the editor, its text area holding only the rows around the view.
    await page.waitForFunction(
      (n) => document.querySelector('.cq-code-input') && Number(document.querySelector('#bench-model')?.dataset.chars ?? document.querySelector('.cq-code-input').value.length) >= n,
      chars,
      { timeout: 60_000 },
    );
    await page.click('.cq-code-input');
    await page.evaluate(() => {
      const area = document.querySelector('.cq-code-input');
      area.setSelectionRange(4000, 4000);
      window.__times = [];
      window.__phases = [];
      let t0 = 0;
      let t1 = 0;
      area.addEventListener('keydown', () => (t0 = performance.now()), true);
      window.addEventListener('input', () => (t1 = performance.now()), true);
      // After React's handler (at the root) has rendered and committed the change.
      document.addEventListener('input', () => {
        const t2 = performance.now();
        requestAnimationFrame(() => {
          const t3 = performance.now();
          setTimeout(() => {
            const t4 = performance.now();
            window.__times.push(t4 - t0);
            window.__phases.push([t1 - t0, t2 - t1, t3 - t2, t4 - t3]);
          }, 0);
        });
      });
    });
    for (let i = 0; i < KEYS; i++) {
      await page.keyboard.press(i % 7 === 6 ? 'Backspace' : 'KeyA');
      await page.waitForFunction((n) => window.__times.length >= n, i + 1);
    }
    const times = await page.evaluate(() => window.__times.slice(5)); // the first keys warm the code up
    const phases = await page.evaluate(() => window.__phases.slice(5));
    console.log(`${label}: keystroke to paint over ${times.length} keys (ms)`, stats(times));
    const names = ['key to input', 'input handling (React)', 'to frame', 'frame (style, layout, paint)'];
    names.forEach((n, i) => console.log(`  ${n}:`, stats(phases.map((p) => p[i]))));
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
