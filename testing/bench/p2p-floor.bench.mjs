// The floor of the WebRTC stack the stand-in peer uses (werift): a file read over a werift data channel by a
// werift reader, the way the page reads it (one read of 1 MiB at a time, each reply one binary message of at
// most 64 KiB, the most a werift reader takes), against a plain HTTP fetch of the same bytes from a loopback
// server, in alternating rounds, all in this one process. No browser and no signalling: what is left is what
// werift itself costs (one datagram and one DTLS record per 1,191-byte SCTP packet), which the page's
// peer-to-peer bench (portal/e2e/p2p-throughput.bench.mjs) cannot beat.
//   node bench/p2p-floor.bench.mjs [MB, default 20] [rounds, default 5]
import crypto from 'node:crypto';
import http from 'node:http';
import { webrtc } from '../standin-hub/p2p-peer.js';

const MB = Number(process.argv[2] ?? 20);
const ROUNDS = Math.max(5, Number(process.argv[3] ?? 5));
const READ_BYTES = 1_048_576;
const MAX_MESSAGE = 65_536;
const file = crypto.randomBytes(MB * 1024 * 1024);

const server = http.createServer((_req, res) => res.writeHead(200, { 'Content-Length': file.length }).end(file));
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/file`;
const { RTCPeerConnection } = await webrtc();

/** One download; answers the time to the open channel and to the last byte. */
async function p2pOnce() {
  const started = performance.now();
  const reader = new RTCPeerConnection({ iceServers: [] });
  const serving = new RTCPeerConnection({ iceServers: [] });
  try {
    serving.onDataChannel.subscribe((channel) =>
      channel.onMessage.subscribe((data) => {
        const req = JSON.parse(typeof data === 'string' ? data : Buffer.from(data).toString('utf8'));
        if (req.t !== 'read') return;
        if (req.off >= file.length) return channel.send('eof');
        channel.send(file.subarray(req.off, Math.min(file.length, req.off + Math.min(req.len, MAX_MESSAGE))));
      }),
    );
    reader.onIceCandidate.subscribe((c) => c && serving.addIceCandidate(c).catch(() => {}));
    serving.onIceCandidate.subscribe((c) => c && reader.addIceCandidate(c).catch(() => {}));
    const channel = reader.createDataChannel('file');
    const opened = new Promise((resolve) => channel.stateChanged.subscribe((s) => s === 'open' && resolve()));
    await reader.setLocalDescription(await reader.createOffer());
    await serving.setRemoteDescription(reader.localDescription);
    await serving.setLocalDescription(await serving.createAnswer());
    await reader.setRemoteDescription(serving.localDescription);
    await opened;
    const open = performance.now() - started;
    const replies = [];
    let waiter = null;
    channel.onMessage.subscribe((d) => (waiter ? (waiter(d), (waiter = null)) : replies.push(d)));
    const next = () => (replies.length ? Promise.resolve(replies.shift()) : new Promise((r) => (waiter = r)));
    let received = 0;
    while (received < file.length) {
      channel.send(JSON.stringify({ t: 'read', off: received, len: READ_BYTES }));
      const reply = await next();
      if (typeof reply === 'string') break;
      received += reply.length;
    }
    if (received !== file.length) throw new Error(`p2p got ${received} of ${file.length} bytes`);
    return { total: performance.now() - started, open };
  } finally {
    await Promise.allSettled([reader.close(), serving.close()]);
  }
}

async function httpOnce() {
  const started = performance.now();
  const bytes = (await (await fetch(url)).arrayBuffer()).byteLength;
  if (bytes !== file.length) throw new Error(`fetch got ${bytes} bytes`);
  return performance.now() - started;
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[xs.length >> 1];
try {
  await p2pOnce();
  await httpOnce();
  const p2p = [];
  const opens = [];
  const plain = [];
  for (let round = 0; round < ROUNDS; round++) {
    // Each round starts with the other side.
    if (round % 2) plain.push(await httpOnce());
    const r = await p2pOnce();
    p2p.push(r.total);
    opens.push(r.open);
    if (!(round % 2)) plain.push(await httpOnce());
  }
  const ratios = sorted(p2p.map((ms, i) => ms / plain[i]));
  const reads = median(p2p.map((ms, i) => ms - opens[i]));
  console.log(`werift to werift, ${MB} MB: median ${median(p2p).toFixed(0)} ms, channel open after ${median(opens).toFixed(0)} ms, reads ${reads.toFixed(0)} ms (${((MB * 1000) / reads).toFixed(2)} MB/s)`);
  console.log(
    `[paired] ${MB} MB, no browser: werift to werift / plain HTTP fetch = min ${ratios[0].toFixed(2)}× median ${ratios[ratios.length >> 1].toFixed(2)}× ` +
      `max ${ratios[ratios.length - 1].toFixed(2)}× over ${ROUNDS} alternations (${median(p2p).toFixed(0)} ms vs ${median(plain).toFixed(0)} ms)`,
  );
} finally {
  server.close();
}
// werift keeps timers of closed connections alive for a while.
process.exit(0);
