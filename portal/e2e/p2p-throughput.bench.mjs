// Peer-to-peer throughput on loopback next to the gateway's plain HTTP file link, in the same run: the file
// viewer of the tools gallery fetches a file of a remote node through the stand-in Hub's gateway, once over
// the data channel (to the stand-in node link's WebRTC peer) and once by the gateway link (the peer
// refusing). Needs the build with the tools gallery:
//   npx vite build --config e2e/gallery/vite.tools.config.mjs --outDir dist-<you> --emptyOutDir
//   node e2e/p2p-throughput.bench.mjs dist-<you> [MB, default 20] [rounds, default 3]
// Prints the median time and rate of each way.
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
const ROUNDS = Number(process.argv[4] ?? 3);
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

const server = http.createServer((req, res) => {
  const file = path.join(dist, decodeURIComponent(new URL(req.url, 'http://x').pathname));
  if (!file.startsWith(dist) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return res.writeHead(404).end();
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
  res.end(fs.readFileSync(file));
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

  const times = { p2p: [], gateway: [] };
  for (let round = 0; round < ROUNDS; round++) {
    for (const way of ['p2p', 'gateway']) {
      // A new file each time: the failure memory and any cache start empty.
      const name = `bench/r${round}-${way}.wav`;
      fs.writeFileSync(path.join(root.workspaceRoot, name), wav(MB * 1024 * 1024));
      switches = way === 'p2p' ? {} : { refuse: true };
      const page = await browser.newPage();
      // Both ways end with the whole file in the page: the data channel before the viewer shows it, the
      // link when the page has read it.
      const started = Date.now();
      await page.goto(`http://127.0.0.1:${server.address().port}/e2e/gallery/tools.html?project=${root.id}&file=${encodeURIComponent(name)}&gateway=${encodeURIComponent(gateway)}`);
      await page.waitForSelector('.fv-route', { timeout: 300_000 });
      const shown = await page.getAttribute('.fv-route', 'class');
      if (!shown.endsWith(way)) throw new Error(`expected the ${way} route, got ${shown}`);
      if (way === 'gateway') {
        await page.evaluate(async () => {
          const src = document.querySelector('.fv-root audio, .fv-root video')?.getAttribute('src') ?? '';
          await (await fetch(src)).arrayBuffer();
        });
      }
      times[way].push(Date.now() - started);
      await page.close();
    }
  }
  const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];
  for (const way of ['p2p', 'gateway']) {
    const ms = median(times[way]);
    console.log(`${way.padEnd(8)} ${MB} MB: median ${ms} ms (${((MB * 1000) / ms).toFixed(2)} MB/s) over ${ROUNDS} rounds [${times[way].join(', ')}]`);
  }
} finally {
  await browser.close();
  await link.close();
  await hub.stop();
  await node.stop();
  server.close();
}
