// Growth in the built app, in Chromium with the stand-in node, each case timed on the page's clock against
// the same work on a small input, sizes alternating round by round:
// - a chat of 2,000 turns opened, against one of 20: from the navigation to the chat's route to the frame
//   that shows its last reply;
// - a folder of 10,000 entries opened in the workspace's file tree, against one of 100: from the click on
//   the folder's row to the frame that shows its first rows. Beside it the reference doing the same work
//   with nothing of ours: a bare page of the same origin that asks the node for the same listing and puts as
//   many rows in the document. The bare page's growth is what the node's answer alone costs; the file tree /
//   bare page rows show what the app adds to it at each size.
// Needs the built app (portal/dist):
//   node e2e/growth.bench.mjs [dist folder] [rounds, default 7]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { serveAppFile } from '../../testing/app-files/index.js';
import { startStandinNode } from '../../testing/standin-node/index.js';

const portal = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dist = path.resolve(portal, process.argv[2] ?? 'dist');
const ROUNDS = Math.max(5, Number(process.argv[3] ?? 7));
const CHAT_SIZES = [2_000, 20];
const FOLDER_SIZES = [10_000, 100];
// About what the tree shows in its window; the bare page puts as many rows in the document.
const SHOWN_ROWS = 40;
const LAST_REPLY = 'the last reply of this chat';

// The reference for a folder: the same request the tree makes, then the rows, then a frame.
const BARE_LISTING = `<!doctype html><meta charset="utf-8"><title>bare listing</title><body><div id="rows"></div><script>
window.openFolder = async (project, dir, shown) => {
  const t0 = performance.now();
  const res = await fetch(window.__VY_HTTP__ + '/api/v1/files?path=' + encodeURIComponent(dir), {
    headers: { Authorization: 'Bearer ' + window.__VY_API_KEY__, 'X-Project-Id': project },
  });
  const entries = (await res.json()).data.entries;
  const rows = document.getElementById('rows');
  for (const e of entries.slice(0, shown)) {
    const row = document.createElement('div');
    row.textContent = e.name;
    rows.append(row);
  }
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  return { ms: performance.now() - t0, count: entries.length };
};
</script>`;

// Runs in the app's page before its scripts: notes when the last reply of the chat is first on screen.
function watchForLastReply(text) {
  const observer = new MutationObserver(() => {
    if (!document.body || !document.body.textContent.includes(text)) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => (window.__vyShown = performance.now()), 0));
  });
  observer.observe(document, { childList: true, subtree: true, characterData: true });
}

// The app's way to open a folder: a click on its row, then its first row on screen and a frame.
function openFolderInTree(dir) {
  const first = `.ft-row[data-path="${dir}/f-00000.ts"]`;
  const row = document.querySelector(`.ft-row[data-path="${dir}"]`);
  if (!row) throw new Error(`no row for ${dir}`);
  const t0 = performance.now();
  const shown = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!document.querySelector(first)) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });
  row.click();
  return shown
    .then(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))))
    .then(() => ({ ms: performance.now() - t0 }));
}

const server = http.createServer((req, res) => {
  if (req.url === '/__bare-listing.html') return res.writeHead(200, { 'Content-Type': 'text/html' }).end(BARE_LISTING);
  if (serveAppFile(dist, req, res)) return;
  res.writeHead(404).end();
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;
const node = await startStandinNode();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[xs.length >> 1];
function paired(title, a, b) {
  const ratios = sorted(a.map((ms, i) => ms / b[i]));
  console.log(
    `[paired] ${title} = min ${ratios[0].toFixed(2)}× median ${ratios[ratios.length >> 1].toFixed(2)}× ` +
      `max ${ratios[ratios.length - 1].toFixed(2)}× over ${ratios.length} alternations (${median(a).toFixed(0)} ms vs ${median(b).toFixed(0)} ms)`,
  );
}

/** Runs every [way, size] of `order` once per round, each round starting elsewhere in the order. */
async function alternate(order, once) {
  const times = new Map(order.map((k) => [k.join(' '), []]));
  for (const [way, size] of order) await once(way, size, -1);
  for (let round = 0; round < ROUNDS; round++) {
    for (let k = 0; k < order.length; k++) {
      const [way, size] = order[(k + round) % order.length];
      times.get(`${way} ${size}`).push(await once(way, size, round));
    }
  }
  return (way, size) => times.get(`${way} ${size}`);
}

try {
  const project = (await node.request('GET', '/api/v1/projects')).body.data[0];
  const context = await browser.newContext({ viewport: { width: 1200, height: 820 } });
  await context.addInitScript((g) => {
    Object.assign(window, g);
    if (location.protocol.startsWith('http') && !localStorage.getItem('vyagent.portal.theme')) localStorage.setItem('vyagent.portal.theme', 'light');
  }, { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });

  // Chats: one per size, each turn a question and a short Markdown reply, the last reply marked.
  const turns = (count) =>
    Array.from({ length: count }, (_, i) => ({
      input: `第 ${i} 个任务：整理日志`,
      reply: i === count - 1 ? LAST_REPLY : `第 ${i} 段回答，包含 **重点** 与 \`code\`。`,
    }));
  for (const size of CHAT_SIZES) {
    await node.request('POST', '/__standin/seed', { body: { sessions: [{ sessionId: `s_growth_${size}`, projectId: project.id, name: `${size} turns`, turns: turns(size) }] } });
  }
  const chat = await alternate(
    CHAT_SIZES.map((size) => ['app', size]),
    async (_, size) => {
      const page = await context.newPage();
      try {
        await page.addInitScript(watchForLastReply, LAST_REPLY);
        await page.goto(`${base}/local/sessions/p/${project.id}/s/s_growth_${size}`);
        await page.waitForFunction(() => window.__vyShown !== undefined, null, { timeout: 120_000 });
        // Awaited here, before the page closes below: a returned promise would be settled after the `finally`
        // had begun to close the page, and on a busy machine the close came first.
        return await page.evaluate(() => window.__vyShown);
      } finally {
        await page.close();
      }
    },
  );
  paired('chat opened to its last reply: 2,000 turns / 20 turns', chat('app', 2_000), chat('app', 20));

  // Folders: a new one per size and round, so that nothing the page or the node kept from an earlier
  // opening helps.
  const dirOf = (size, round) => `growth-${size}-${round}`;
  for (const size of FOLDER_SIZES) {
    for (let round = -1; round < ROUNDS; round++) {
      const dir = path.join(project.workspaceRoot, dirOf(size, round));
      fs.mkdirSync(dir, { recursive: true });
      for (let i = 0; i < size; i++) fs.writeFileSync(path.join(dir, `f-${String(i).padStart(5, '0')}.ts`), '');
    }
  }
  const folder = await alternate(
    FOLDER_SIZES.flatMap((size) => [['tree', size], ['bare', size]]),
    async (way, size, round) => {
      const page = await context.newPage();
      try {
        if (way === 'tree') {
          await page.goto(`${base}/local/files/p/${project.id}`);
          await page.waitForSelector('#vy-boot', { state: 'detached' });
          await page.waitForSelector(`.ft-row[data-path="${dirOf(size, round)}"]`);
          return (await page.evaluate(openFolderInTree, dirOf(size, round))).ms;
        }
        await page.goto(`${base}/__bare-listing.html`);
        const r = await page.evaluate(([p, dir, shown]) => window.openFolder(p, dir, shown), [project.id, dirOf(size, round), SHOWN_ROWS]);
        if (r.count !== size) throw new Error(`the bare page listed ${r.count} of ${size} entries`);
        return r.ms;
      } finally {
        await page.close();
      }
    },
  );
  paired('folder opened in the file tree: 10,000 entries / 100 entries', folder('tree', 10_000), folder('tree', 100));
  paired('folder listed by a bare page: 10,000 entries / 100 entries', folder('bare', 10_000), folder('bare', 100));
  paired('folder of 10,000 entries: file tree / bare page', folder('tree', 10_000), folder('bare', 10_000));
  paired('folder of 100 entries: file tree / bare page', folder('tree', 100), folder('bare', 100));
} finally {
  await browser.close();
  await node.stop();
  server.close();
}
