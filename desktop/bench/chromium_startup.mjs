// Time from process start to the page's load event for Chromium `--app` on a built web app, printed in
// milliseconds. Nothing attaches while the page loads: the debugging port is only read once the page has
// loaded, from the page's own navigation timing (wall clock, like the start taken here just before spawn).
// Run with `node --experimental-websocket` under a display.
// Usage: node --experimental-websocket chromium_startup.mjs /usr/bin/chromium /abs/path/index.html [profile]
// A profile folder given is kept (a warm profile, as a user's would be); without one a fresh one is used.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [chromium, index, kept] = process.argv.slice(2);
const profile = kept ?? mkdtempSync(join(tmpdir(), 'vy-chromium-'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

rmSync(join(profile, 'DevToolsActivePort'), { force: true });  // an earlier run's port
const start = performance.timeOrigin + performance.now();
const child = spawn(
  chromium,
  ['--no-sandbox', '--no-first-run', '--no-default-browser-check', '--disable-gpu', '--remote-debugging-port=0',
    `--user-data-dir=${profile}`, `--app=file://${index}`],
  { stdio: 'ignore' },
);

async function debuggingPort() {
  for (;;) {
    try {
      return readFileSync(join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0];
    } catch {
      await sleep(20);
    }
  }
}

function evaluate(wsUrl, expression) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(wsUrl);
    ws.onopen = () => ws.send(JSON.stringify({ id: 1, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }));
    ws.onmessage = (m) => {
      const msg = JSON.parse(m.data);
      if (msg.id !== 1) return;
      ws.close();
      resolve(msg.result?.result?.value);
    };
    ws.onerror = reject;
  });
}

try {
  const port = await debuggingPort();
  const deadline = Date.now() + 30000;
  let loaded;
  while (!loaded && Date.now() < deadline) {
    const targets = await (await fetch(`http://127.0.0.1:${port}/json`)).json().catch(() => []);
    const page = targets.find((t) => t.type === 'page' && t.url.startsWith('file://'));
    if (page) {
      const timing = await evaluate(page.webSocketDebuggerUrl,
        "(()=>{const n=performance.getEntriesByType('navigation')[0];return n&&n.loadEventEnd>0?performance.timeOrigin+n.loadEventEnd:0})()");
      if (timing) loaded = timing;
    }
    if (!loaded) await sleep(50);
  }
  if (!loaded) throw new Error('the page did not load within 30 s');
  console.log((loaded - start).toFixed(1));
} finally {
  child.kill();
  await new Promise((r) => child.once('exit', r));
  if (!kept) rmSync(profile, { recursive: true, force: true });
}
