// Peer-to-peer download to the page, against a plain HTTP fetch of the same bytes on loopback, and the
// gateway's file link beside them, in alternating rounds. Each way starts with a fresh page of the tools
// gallery and ends with the whole file in it: the data channel's way when the file viewer shows the file (the
// stand-in node link's WebRTC peer serving it), the gateway's when the page has read its link (the peer
// refusing), the plain fetch when the page has read the bytes from the bench's own static server. Needs the
// build with the tools gallery:
//   npx vite build --config e2e/gallery/vite.tools.config.mjs --outDir dist-<you> --emptyOutDir
//   node e2e/p2p-throughput.bench.mjs dist-<you> [MB, default 20] [rounds, default 5]
// Prints each way's median time and, per round, the ratio to the plain fetch (min/median/max).
// Every way ends on the page's own clock (the moment the viewer shows the file, or the page holds the
// bytes): a wait in the test driver (its polling backs off to half a second) is no part of the user's.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startNodeLink, startStandinHub } from '../../testing/standin-hub/index.js';
import { startStandinNode } from '../../testing/standin-node/index.js';

const portal = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dist = path.resolve(portal, process.argv[2] ?? 'dist');
const MB = Number(process.argv[3] ?? 20);
const ROUNDS = Math.max(5, Number(process.argv[4] ?? 5));
const GOAL = 1.5;
const NODE = 'n_alice_desk';
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.woff2': 'font/woff2' };

/** A WAV file of `size` bytes (random samples), which the viewer's audio element accepts. */
function wav(size) {
  const out = crypto.randomBytes(size);
  out.write('RIFF', 0, 'ascii');
  out.writeUInt32LE(size - 8, 4);
  out.write('WAVEfmt ', 8, 'ascii');
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(44_100, 24);
  out.writeUInt32LE(88_200, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36, 'ascii');
  out.writeUInt32LE(size - 44, 40);
  return out;
}

// Runs in each page before its own scripts: the moment the viewer shows the file's route, and for the
// gateway's route the moment the page has then read the whole link, on the page's clock (epoch ms).
function watchForTheFile() {
  const observer = new MutationObserver(() => {
    const label = document.querySelector('.fv-route');
    if (!label || window.__vyBench) return;
    observer.disconnect();
    const route = label.getAttribute('class') ?? '';
    const now = () => performance.timeOrigin + performance.now();
    window.__vyBench = { route };
    if (!route.endsWith('gateway')) return void (window.__vyBench.end = now());
    const src = document.querySelector('.fv-root audio, .fv-root video')?.getAttribute('src') ?? '';
    fetch(src)
      .then((res) => res.arrayBuffer())
      .then(() => (window.__vyBench.end = now()))
      .catch((e) => Object.assign(window.__vyBench, { error: String(e), end: now() }));
  });
  observer.observe(document, { childList: true, subtree: true });
}

// The gallery's files, and under /plain/ the workspace's bench files for the plain fetch.
let workspace = null;
const server = http.createServer((req, res) => {
  const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const [root, rel] = pathname.startsWith('/plain/') && workspace ? [workspace, pathname.slice('/plain/'.length)] : [dist, pathname];
  const file = path.join(root, rel);
  if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return res.writeHead(404).end();
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream', 'Content-Length': fs.statSync(file).size });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const node = await startStandinNode();
let switches = {};
let hub;
const link = await startNodeLink({ nodeId: NODE, nodeUrl: node.url, nodeKey: node.adminKey, publishFile: (t, f) => hub.registerFileTicket(t, f), p2p: () => switches });
hub = await startStandinHub({ nodeLinks: { [NODE]: link.url } });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });

try {
  const root = (await node.request('GET', '/api/v1/projects')).body.data[0];
  fs.mkdirSync(path.join(root.workspaceRoot, 'bench'), { recursive: true });
  const login = await fetch(hub.url + '/api/hub/auth/login', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email: 'alice@vyagent.test', password: 'alice-pass' }) });
  const token = (await login.json()).data.token;
  const credRes = await fetch(`${hub.url}/api/hub/fleets/f_alice/nodes/${NODE}/terminal-credential`, { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token }, body: JSON.stringify({ client: 'web' }) });
  const cred = (await credRes.json()).data;
  const gateway = Buffer.from(JSON.stringify({ url: cred.url, auth: cred.auth, scope: cred.scope, nodeId: NODE })).toString('base64');

  workspace = root.workspaceRoot;
  const base = `http://127.0.0.1:${server.address().port}`;
  const WAYS = ['http', 'p2p', 'gateway'];
  const times = { http: [], p2p: [], gateway: [] };
  const phases = [];
  for (let round = 0; round < ROUNDS; round++) {
    // Each round starts with another way, so none always runs first on a cold or warm machine.
    const order = WAYS.map((_, i) => WAYS[(i + round) % WAYS.length]);
    for (const way of order) {
      // A new file each time: the failure memory and any cache start empty.
      const name = `bench/r${round}-${way}.wav`;
      fs.writeFileSync(path.join(root.workspaceRoot, name), wav(MB * 1024 * 1024));
      switches = way === 'p2p' ? {} : { refuse: true };
      const page = await browser.newPage();
      await page.addInitScript(watchForTheFile);
      const started = Date.now();
      if (way === 'http') {
        // The same page's code, then the bytes straight from a loopback HTTP server.
        await page.goto(`${base}/e2e/gallery/tools.html?bench=1&bare=1`);
        const [bytes, end] = await page.evaluate(
          async (url) => [(await (await fetch(url)).arrayBuffer()).byteLength, performance.timeOrigin + performance.now()],
          `${base}/plain/${name}`,
        );
        if (bytes !== MB * 1024 * 1024) throw new Error(`plain fetch got ${bytes} bytes`);
        times[way].push(Math.round(end - started));
      } else {
        await page.goto(`${base}/e2e/gallery/tools.html?project=${root.id}&file=${encodeURIComponent(name)}&gateway=${encodeURIComponent(gateway)}`);
        await page.waitForFunction(() => window.__vyBench?.end !== undefined, null, { timeout: 300_000 });
        const seen = await page.evaluate(() => window.__vyBench);
        if (seen.error) throw new Error(`the ${way} route's file: ${seen.error}`);
        if (!seen.route.endsWith(way)) throw new Error(`expected the ${way} route, got ${seen.route}`);
        times[way].push(Math.round(seen.end - started));
        if (way === 'p2p') {
          // The transfer's own marks: from the navigation to the open channel, the reads, then the file made
          // and shown.
          const [open, end, origin] = await page.evaluate(() => [
            ...['vy-p2p-open', 'vy-p2p-end'].map((n) => performance.getEntriesByName(n)[0]?.startTime ?? NaN),
            performance.timeOrigin,
          ]);
          phases.push({ connect: open, reads: end - open, shown: seen.end - origin - end });
        }
      }
      await page.close();
      fs.rmSync(path.join(root.workspaceRoot, name), { force: true });
    }
  }
  const sorted = (list) => [...list].sort((a, b) => a - b);
  const median = (list) => sorted(list)[list.length >> 1];
  for (const way of WAYS) {
    const ms = median(times[way]);
    console.log(`${way.padEnd(8)} ${MB} MB: median ${ms} ms (${((MB * 1000) / ms).toFixed(2)} MB/s) over ${ROUNDS} rounds [${times[way].join(', ')}]`);
  }
  const connect = median(phases.map((p) => p.connect));
  const reads = median(phases.map((p) => p.reads));
  const shown = median(phases.map((p) => p.shown));
  console.log(
    `p2p phases: page start to open channel ${connect.toFixed(0)} ms, reads ${reads.toFixed(0)} ms ` +
      `(${((MB * 1000) / reads).toFixed(2)} MB/s on the channel), file made and shown ${shown.toFixed(0)} ms`,
  );
  for (const way of ['p2p', 'gateway']) {
    const ratios = sorted(times[way].map((ms, i) => ms / times.http[i]));
    const med = ratios[ratios.length >> 1];
    const goal = way === 'p2p' ? `  (goal ≤ ${GOAL}×: ${med <= GOAL ? 'met' : 'NOT met'})` : '';
    console.log(
      `[paired] ${MB} MB to the page: ${way} / plain HTTP fetch = min ${ratios[0].toFixed(2)}× median ${med.toFixed(2)}× ` +
        `max ${ratios[ratios.length - 1].toFixed(2)}× over ${ROUNDS} alternations (${median(times[way])} ms vs ${median(times.http)} ms)${goal}`,
    );
  }
} finally {
  await browser.close();
  await link.close();
  await hub.stop();
  await node.stop();
  server.close();
}
