// Peer-to-peer download of a remote node's file through the device's console route of a signed-in page
// (/fleets/<group>/nodes/<device>/files/p/<project>/f/<path>): the stand-in Hub's gateway carries the
// signalling to a node link whose WebRTC peer (werift) serves the stand-in node's file. A 20 MB recording
// comes over the data channel whole; one the node cuts short is not taken and the viewer falls back to the
// gateway's file link. A screenshot goes to test-results/files/.

import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startNodeLink } from '../../testing/standin-hub/index.js';
import { assert, assertEqual, test, TEST_HANG_MS } from './harness.mjs';

const NODE = 'n_alice_desk';
const P = 'desktop';
const ALICE = { email: 'alice@vyagent.test', password: 'alice-pass' };
const MB20 = 20 * 1024 * 1024;
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/files');
fs.mkdirSync(shots, { recursive: true });

/** Alice's session as the app keeps it after signing in to the stand-in Hub. */
async function signIn(hub) {
  const res = await fetch(hub.url + '/api/hub/auth/login', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(ALICE) });
  const token = (await res.json()).data?.token;
  assert(token, 'the stand-in Hub signs Alice in');
  return JSON.stringify({ baseUrl: hub.url, token, account: ALICE.email });
}

async function workspaceRoot(node) {
  const projects = (await node.request('GET', '/api/v1/projects')).body.data;
  const root = projects.find((p) => p.id === P)?.workspaceRoot;
  assert(root, 'the stand-in node has the project');
  return root;
}

/** A WAV file of `size` bytes: 16-bit mono at 44.1 kHz, random samples. */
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

/** The file's bytes as the page holds them: the media element's source, read back in the page. */
const sourceDigest = (page) =>
  page.evaluate(async () => {
    const src = document.querySelector('.fv-root video, .fv-root audio')?.getAttribute('src') ?? '';
    const bytes = new Uint8Array(await (await fetch(src)).arrayBuffer());
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return { scheme: src.split(':')[0], size: bytes.length, sha: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
  });

test('a 20 MB file comes peer to peer through the stand-in gateway; one cut short falls back to the gateway link', async ({ baseUrl, node, hub, browser, until }) => {
  const root = await workspaceRoot(node);
  // Audio the player accepts whatever the samples (noise), so its element keeps the downloaded source.
  const whole = wav(MB20);
  const short = wav(8 * 1024 * 1024);
  fs.mkdirSync(path.join(root, 'p2p'), { recursive: true });
  fs.writeFileSync(path.join(root, 'p2p', 'whole.wav'), whole);
  fs.writeFileSync(path.join(root, 'p2p', 'short.wav'), short);
  const sha = (b) => crypto.createHash('sha256').update(b).digest('hex');

  let switches = {};
  const link = await startNodeLink({
    nodeId: NODE,
    nodeUrl: node.url,
    nodeKey: node.adminKey,
    publishFile: (ticket, file) => hub.registerFileTicket(ticket, file),
    p2p: () => switches,
  });
  hub.configure({ nodeLinks: { [NODE]: link.url } });
  try {
    const session = await signIn(hub);
    const b = await browser({ viewport: { width: 1200, height: 800 } });
    await b.context.addInitScript((s) => {
      if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
      // The stand-in's peer is pure script: on a busy machine its connection takes longer than the usual
      // 2.5 s ICE time-out, and the page would rightly fall back to the gateway link.
      window.__VY_P2P_ICE_TIMEOUT_MS__ = 30_000;
    }, session);
    const page = await b.newPage();
    const warnings = [];
    page.on('console', (m) => m.type() === 'warning' && warnings.push(m.text()));
    const open = (file) => page.goto(`${baseUrl}/fleets/f_alice/nodes/${NODE}/files/p/${P}/f/${file}`);

    await open('p2p/whole.wav');
    const started = Date.now();
    // The stand-in's peer is a pure-script WebRTC stack: 20 MB take it minutes on a busy machine.
    await page.waitForSelector('.fv-route', { timeout: TEST_HANG_MS / 2 });
    const seconds = (Date.now() - started) / 1000;
    console.log(`     p2p: 20 MB in ${seconds.toFixed(1)} s (${(20 / seconds).toFixed(2)} MB/s, stand-in peer)`);
    assertEqual(await page.getAttribute('.fv-route', 'class'), 'fv-route fv-route-p2p', `the route badge (the page warned: ${warnings.join(' | ') || 'nothing'})`);
    const got = await sourceDigest(page);
    assertEqual(got, { scheme: 'blob', size: MB20, sha: sha(whole) }, 'the whole file, byte for byte');
    await until('the node heard the bye', () => link.p2pStats.byes === 1);
    assertEqual(link.p2pStats.bytesServed, MB20, 'bytes served over the data channel');
    const offer = link.received.find((r) => r.frame === 'TERMINAL' && r.kind === 'p2p_sdp');
    assert(JSON.parse(offer.data).ticket.length > 0, 'the offer carries the ticket');
    await page.screenshot({ path: path.join(shots, 'p2p-audio-light-1200.png') });

    // The node stops after 5 MiB of an 8 MiB file: the page does not take it and uses the gateway link.
    switches = { stopAfter: 5 * 1024 * 1024 };
    await open('p2p/short.wav');
    await page.waitForSelector('.fv-route', { timeout: TEST_HANG_MS / 2 });
    assertEqual(await page.getAttribute('.fv-route', 'class'), 'fv-route fv-route-gateway', 'fallback badge');
    const src = await page.getAttribute('.fv-root audio', 'src');
    assert(src.startsWith(hub.url + '/f?t='), `the gateway link: ${src}`);
    assert(warnings.some((w) => w.includes('传输不完整（5242880 / 8388608 字节）')), `the warning: ${warnings.join(' | ')}`);
    const record = await page.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('vyagent.p2p.fail:')));
    assertEqual([record?.[0], JSON.parse(record?.[1] ?? '{}').n], [`vyagent.p2p.fail:${NODE}:${P}:p2p/short.wav`, 1], 'the failure record');
    const fetchStarted = Date.now();
    const gatewayBytes = await sourceDigest(page);
    const fetchSeconds = (Date.now() - fetchStarted) / 1000;
    console.log(`     gateway link: 8 MB in ${fetchSeconds.toFixed(2)} s (${(8 / fetchSeconds).toFixed(1)} MB/s)`);
    assertEqual([gatewayBytes.size, gatewayBytes.sha], [8 * 1024 * 1024, sha(short)], 'the whole short file from the gateway');
  } finally {
    await link.close();
  }
});
