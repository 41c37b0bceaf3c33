// The floor of the page's peer-to-peer download: how fast the stand-in peer (the node link's WebRTC peer)
// serves a file to a page that does nothing but read it, against the same page fetching the same bytes from
// a loopback HTTP server, in alternating rounds. The page reads the way the file viewer does (one read of
// 1 MiB at a time, each reply one message of at most what the browser announces) and keeps each reply as it
// comes; no app code, no Blob, no viewer. Both ways are timed on the page's clock, from the moment it starts
// (the peer connection made, or the fetch sent) to the last byte. The rate on the channel is the most the
// page's own bench (p2p-throughput.bench.mjs) can reach in its reads phase, which it prints the same way;
// its ratios start at the navigation, so the app's start-up, the same for every way there, brings them
// nearer 1 than this one.
//   node e2e/p2p-floor.bench.mjs [MB, default 20] [rounds, default 5]
import crypto from 'node:crypto';
import http from 'node:http';
import { chromium } from 'playwright-core';
import { createP2pPeer } from '../../testing/standin-hub/p2p-peer.js';

const MB = Number(process.argv[2] ?? 20);
const ROUNDS = Math.max(5, Number(process.argv[3] ?? 5));
const file = crypto.randomBytes(MB * 1024 * 1024);

// The page: each way answers its time in ms and the bytes it got.
const PAGE = `<!doctype html><meta charset="utf-8"><title>floor</title><script>
window.fetchFile = async (url) => {
  const t0 = performance.now();
  const bytes = (await (await fetch(url)).arrayBuffer()).byteLength;
  return { ms: performance.now() - t0, bytes };
};
window.readOverPeer = async (size) => {
  const t0 = performance.now();
  const pc = new RTCPeerConnection({ iceServers: [] });
  const channel = pc.createDataChannel('file', { ordered: true });
  channel.binaryType = 'arraybuffer';
  let answered = false;
  const early = [];
  window.fromPeer = (kind, msg) => {
    if (kind === 'p2p_sdp') {
      pc.setRemoteDescription(msg).then(() => {
        answered = true;
        for (const c of early.splice(0)) pc.addIceCandidate(c).catch(() => {});
      });
    } else if (kind === 'p2p_ice') {
      const c = { candidate: msg.candidate, sdpMid: '0', sdpMLineIndex: 0 };
      if (answered) pc.addIceCandidate(c).catch(() => {}); else early.push(c);
    }
  };
  pc.onicecandidate = (e) => e.candidate && window.toPeer('p2p_ice', { candidate: e.candidate.candidate, sdpMid: '0', sdpMLineIndex: 0 });
  await pc.setLocalDescription(await pc.createOffer());
  window.toPeer('p2p_sdp', { type: 'offer', sdp: pc.localDescription.sdp, ticket: 'floor' });
  await new Promise((resolve) => (channel.onopen = resolve));
  const open = performance.now() - t0;
  const replies = [];
  let waiter = null;
  channel.onmessage = (e) => (waiter ? (waiter(e.data), (waiter = null)) : replies.push(e.data));
  const next = () => (replies.length ? Promise.resolve(replies.shift()) : new Promise((r) => (waiter = r)));
  const kept = [];
  let received = 0;
  while (received < size) {
    channel.send(JSON.stringify({ t: 'read', off: received, len: 1048576 }));
    const reply = await next();
    if (typeof reply === 'string') break;
    kept.push(reply);
    received += reply.byteLength;
  }
  const ms = performance.now() - t0;
  channel.send(JSON.stringify({ t: 'bye' }));
  pc.close();
  return { ms, open, bytes: received };
};
</script>`;

const server = http.createServer((req, res) => {
  if (req.url === '/file') return res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': file.length }).end(file);
  if (req.url === '/') return res.writeHead(200, { 'Content-Type': 'text/html' }).end(PAGE);
  res.writeHead(404).end();
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

// The stand-in peer as the node link runs it; its messages go to the page of the session.
const pages = new Map(); // session id → page
const peer = createP2pPeer({
  fetchTicket: async () => ({ bytes: Promise.resolve(file) }),
  send: (id, kind, msg) => void pages.get(id)?.evaluate(([k, m]) => window.fromPeer?.(k, m), [kind, msg]).catch(() => {}),
});
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });

let sessions = 0;
async function once(way) {
  const page = await browser.newPage();
  try {
    await page.goto(base + '/');
    let result;
    if (way === 'p2p') {
      const id = `floor-${++sessions}`;
      pages.set(id, page);
      await page.exposeFunction('toPeer', (kind, msg) => peer.onSignal(id, kind, msg));
      result = await page.evaluate((size) => window.readOverPeer(size), file.length);
      pages.delete(id);
    } else {
      result = await page.evaluate((url) => window.fetchFile(url), base + '/file');
    }
    if (result.bytes !== file.length) throw new Error(`${way}: the page got ${result.bytes} of ${file.length} bytes`);
    return result;
  } finally {
    await page.close();
  }
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[xs.length >> 1];
try {
  await once('p2p');
  await once('http');
  const p2p = [];
  const plain = [];
  for (let round = 0; round < ROUNDS; round++) {
    // Each round starts with the other way.
    if (round % 2) plain.push((await once('http')).ms);
    p2p.push(await once('p2p'));
    if (!(round % 2)) plain.push((await once('http')).ms);
  }
  const ratios = sorted(p2p.map((r, i) => r.ms / plain[i]));
  const total = median(p2p.map((r) => r.ms));
  // The same split as the page's bench prints, so the two channel rates can be read side by side.
  const open = median(p2p.map((r) => r.open));
  const reads = median(p2p.map((r) => r.ms - r.open));
  console.log(
    `stand-in peer to a bare page, ${MB} MB: median ${total.toFixed(0)} ms; open channel ${open.toFixed(0)} ms, ` +
      `reads ${reads.toFixed(0)} ms (${((MB * 1000) / reads).toFixed(2)} MB/s on the channel)`,
  );
  console.log(
    `[paired] ${MB} MB to a bare page: stand-in peer / plain HTTP fetch = min ${ratios[0].toFixed(2)}× median ${ratios[ratios.length >> 1].toFixed(2)}× ` +
      `max ${ratios[ratios.length - 1].toFixed(2)}× over ${ROUNDS} alternations (${total.toFixed(0)} ms vs ${median(plain).toFixed(0)} ms)`,
  );
} finally {
  await browser.close();
  peer.close();
  server.close();
}
// werift keeps timers of closed connections alive for a while.
process.exit(0);
