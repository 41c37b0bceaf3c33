import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { WebSocket } from 'ws';
import { startStandinNode } from '../standin-node/index.js';
import * as F from './frames.js';
import { startStandinHub, startNodeLink } from './index.js';

// The link between the gateway and a stand-in node, driven by a raw gateway client: commands become
// node routes and come back as ACKs, the node's streams come back as EVENT, NOTIFY and TERMINAL frames.

let node;
let hub;
let link;

before(async () => {
  node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '2' } });
  hub = await startStandinHub();
  link = await startNodeLink({ nodeId: 'n_alice_desk', nodeUrl: node.url, nodeKey: node.adminKey, publishFile: hub.registerFileTicket });
  hub.configure({ nodeLinks: { n_alice_desk: link.url } });
});
after(async () => {
  await link?.close();
  await hub?.stop();
  await node?.stop();
});

/** An authenticated, subscribed gateway client; `next(type, match)` waits for a matching frame. */
async function client() {
  const token = hub.tokenFor('u_alice');
  const res = await fetch(hub.url + '/api/hub/fleets/f_alice/nodes/n_alice_desk/terminal-credential', {
    method: 'POST',
    headers: { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' },
    body: '{"client":"web"}',
  });
  const cred = (await res.json()).data;
  const ws = new WebSocket(cred.url);
  const frames = [];
  ws.on('message', (data) => frames.push(F.decodeFrame(Buffer.from(data))));
  await new Promise((resolve, reject) => (ws.once('open', resolve), ws.once('error', reject)));
  const send = (type, payload) => ws.send(F.encodeFrame(type, payload));
  // A bound, not a pace: the frame is taken as soon as it is there, and a busy machine may take its time.
  async function next(type, match = () => true, timeoutMs = 60_000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const i = frames.findIndex((f) => f.type === type && match(f));
      if (i >= 0) return frames.splice(i, 1)[0];
      if (Date.now() > end) throw new Error('no matching frame of type ' + type);
      await new Promise((r) => setTimeout(r, 10));
    }
  }
  send(F.T.AUTH, Buffer.from(cred.auth, 'base64'));
  assert.equal(F.decodeAuthOk((await next(F.T.AUTH_OK)).payload).ok, true);
  send(F.T.SUBSCRIBE, F.encodeSubscribe(['n_alice_desk']));
  await next(F.T.SNAPSHOT);
  let n = 0;
  async function cmd(type, fields = {}) {
    const reqId = 'r' + ++n;
    send(F.T.CMD, F.encodeCmd({ t: Date.now(), nonce: reqId, reqId, type, clientId: 'c', nodeId: 'n_alice_desk', ...fields }));
    return F.decodeAck((await next(F.T.ACK, (f) => F.decodeAck(f.payload).reqId === reqId)).payload);
  }
  return { ws, send, next, cmd };
}

/** Chat events of one EVENT frame, whether it holds one record or a batch. */
function eventRecords(frame) {
  const e = F.decodeEvent(frame.payload);
  return Array.isArray(e.data?.vyBatch) ? e.data.vyBatch : [e.data];
}

describe('node link', () => {
  test('commands reach the node routes; a new chat answers its id; failures carry the node text', async () => {
    const c = await client();
    try {
      const info = await c.cmd('get_node_info');
      assert.equal(info.ok, true);
      assert.ok(Array.isArray(info.data.projects));

      const created = await c.cmd('create_session', { projectId: 'desktop', payload: {} });
      assert.deepEqual(Object.keys(created.data), ['sessionId']);

      const missing = await c.cmd('read_file', { projectId: 'desktop', payload: { path: 'no-such-file.txt' } });
      assert.equal(missing.ok, false);
      assert.ok(missing.error.length > 0);

      // An id holding "/" stays one path segment: unencoded, this one would delete the project itself.
      const odd = await c.cmd('delete_session', { projectId: 'desktop', sessionId: '../projects/desktop' });
      assert.deepEqual([odd.ok, odd.error], [false, 'unknown session: ../projects/desktop']);
      assert.ok((await c.cmd('list_projects')).data.some((p) => p.id === 'desktop'));

      const unknown = await c.cmd('no_such_command');
      assert.equal(unknown.error, 'stand-in 节点不支持指令: no_such_command');
    } finally {
      c.ws.close();
    }
  });

  test("a turn's events and notifications come back as frames; terminal input reaches the shell", async () => {
    const c = await client();
    try {
      const { sessionId } = (await c.cmd('create_session', { projectId: 'desktop', payload: {} })).data;
      assert.equal((await c.cmd('submit_turn', { projectId: 'desktop', sessionId, payload: { input: 'hi [plain]' } })).ok, true);
      const types = [];
      while (!types.includes('turn_end')) {
        const frame = await c.next(F.T.EVENT);
        for (const r of eventRecords(frame)) if (r.sessionId === sessionId) types.push(r.type);
      }
      assert.equal(types[0], 'turn_start');
      const done = await c.next(F.T.NOTIFY, (f) => F.decodeNotify(f.payload).kind === 'turn_completed');
      assert.equal(F.decodeNotify(done.payload).sessionId, sessionId);

      const terminal = (await c.cmd('terminal_create', { projectId: 'desktop', payload: { label: 'x' } })).data.terminal;
      c.send(F.T.TERMINAL, F.encodeTerminal({ nodeId: 'n_alice_desk', terminalId: terminal.id, kind: 'input', data: Buffer.from('echo linked-$((40+2))\n') }));
      let output = '';
      while (!output.includes('linked-42')) {
        const t = F.decodeTerminal((await c.next(F.T.TERMINAL, (f) => F.decodeTerminal(f.payload).terminalId === terminal.id)).payload);
        output += t.data.toString('utf8');
      }
      await c.cmd('terminal_remove', { projectId: 'desktop', payload: { terminalId: terminal.id } });
    } finally {
      c.ws.close();
    }
  });

  test("a file ticket is served at the gateway's link", async () => {
    const c = await client();
    try {
      await c.cmd('write_file', { projectId: 'desktop', payload: { path: 'linked.txt', content: 'over the gateway' } });
      const ticket = await c.cmd('file_ticket', { projectId: 'desktop', payload: { path: 'linked.txt' } });
      assert.equal(ticket.ok, true);
      const res = await fetch(hub.url + '/f?t=' + encodeURIComponent(ticket.data.ticket));
      assert.equal(await res.text(), 'over the gateway');

      // Read whole, a 13 MiB file is more than one frame holds: the command is refused and the link lives on.
      const root = (await c.cmd('list_projects')).data.find((p) => p.id === 'desktop').workspaceRoot;
      fs.writeFileSync(path.join(root, 'big.bin'), Buffer.alloc(13 * 1024 * 1024, 7));
      const big = await c.cmd('download_file', { projectId: 'desktop', payload: { path: 'big.bin' } });
      assert.deepEqual([big.ok, big.error], [false, '答复无法经网关送出：payload too large']);
      assert.equal((await c.cmd('get_node_info')).ok, true);
    } finally {
      c.ws.close();
    }
  });
});

describe('who the link admits', () => {
  /** Opens the link as `url` with `headers`; answers the HTTP status of a refusal, or 101 when it opened. */
  function attempt(url, headers = {}) {
    return new Promise((resolve) => {
      const ws = new WebSocket(url, { headers });
      ws.once('open', () => {
        // An opened link runs whatever the caller sends, the node's shell among it.
        ws.send(F.encodeFrame(F.T.CMD, F.encodeCmd({ t: Date.now(), nonce: 'x', reqId: 'x', type: 'get_node_info', clientId: 'c', nodeId: 'n_alice_desk' })));
        ws.close();
        resolve(101);
      });
      ws.once('unexpected-response', (_req, res) => resolve(res.statusCode));
      ws.once('error', () => resolve('error'));
    });
  }

  test('only the Hub that holds the secret, never a page, a stranger or a rebinding host name', async () => {
    const given = new URL(link.url);
    assert.ok(given.password.length >= 22, 'the secret has at least 128 bits');
    const bare = `ws://${given.host}`;
    const wrong = `ws://hub:${'A'.repeat(given.password.length)}@${given.host}`;
    const cases = [
      ['no secret', bare, {}, 401],
      ['a wrong secret', wrong, {}, 401],
      ['the secret, from a page (Origin)', link.url, { Origin: 'http://127.0.0.1:8080' }, 403],
      ['the secret, under another host name', link.url, { Host: `rebound.example:${given.port}` }, 421],
    ];
    const before = link.received.length;
    for (const [name, url, headers, status] of cases) assert.equal(await attempt(url, headers), status, name);
    assert.equal(link.received.length, before, 'no frame of a refused caller was read');
    assert.equal(await attempt(link.url), 101, 'the Hub itself is admitted');
  });
});
