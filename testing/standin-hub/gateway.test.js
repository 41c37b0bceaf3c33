import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { WebSocket, WebSocketServer } from 'ws';
import * as F from './frames.js';
import { startStandinHub } from './index.js';

let hub;
before(async () => (hub = await startStandinHub()));
after(() => hub.stop());
beforeEach(() => hub.reset());

async function credential(userId = 'u_alice') {
  const token = hub.tokenFor(userId);
  const res = await fetch(hub.url + '/api/hub/realtime-credential?client=web', { headers: { Authorization: 'Bearer ' + token } });
  return (await res.json()).data;
}

/** A gateway client that collects decoded frames; `next(type)` waits for the next frame of a type. */
async function connect(url = hub.gatewayUrl) {
  const ws = new WebSocket(url);
  const frames = [];
  const waiters = [];
  let buffered = Buffer.alloc(0);
  ws.on('message', (data) => {
    // Split by the header, so coalesced and split messages both work.
    buffered = Buffer.concat([buffered, Buffer.from(data)]);
    for (;;) {
      if (buffered.length < 5) break;
      let pos = 3;
      const varint = () => {
        let v = 0;
        for (let s = 1; ; s *= 128) {
          if (pos >= buffered.length) return null;
          const b = buffered[pos++];
          v += (b & 0x7f) * s;
          if (!(b & 0x80)) return v;
        }
      };
      if (varint() === null) break;
      const len = varint();
      if (len === null || buffered.length < pos + len) break;
      frames.push(F.decodeFrame(buffered.subarray(0, pos + len)));
      buffered = buffered.subarray(pos + len);
    }
    for (const w of [...waiters]) w();
  });
  await new Promise((resolve, reject) => (ws.once('open', resolve), ws.once('error', reject)));
  // The time-out only names a frame that never comes; a busy machine may take seconds to deliver one.
  const next = (type, timeoutMs = 30_000) =>
    new Promise((resolve, reject) => {
      const check = () => {
        const i = frames.findIndex((f) => f.type === type);
        if (i < 0) return false;
        waiters.splice(waiters.indexOf(check), 1);
        clearTimeout(timer);
        resolve(frames.splice(i, 1)[0]);
        return true;
      };
      const timer = setTimeout(() => reject(new Error('no frame of type ' + type)), timeoutMs);
      waiters.push(check);
      check();
    });
  const send = (type, payload) => ws.send(F.encodeFrame(type, payload));
  const closed = new Promise((resolve) => ws.on('close', (code) => resolve(code)));
  return { ws, send, next, frames, closed };
}

async function authed(userId = 'u_alice') {
  const cred = await credential(userId);
  const c = await connect(cred.url);
  c.send(F.T.AUTH, Buffer.from(cred.credential.auth, 'base64'));
  const ok = F.decodeAuthOk((await c.next(F.T.AUTH_OK)).payload);
  assert.equal(ok.ok, true, ok.error);
  return { ...c, cred, serverTs: ok.serverTs };
}

describe('handshake', () => {
  test('accepts an issued credential and refuses forged and expired ones', async () => {
    const good = await authed();
    assert.ok(Math.abs(good.serverTs - Date.now()) < 5000);
    good.ws.close();

    const forged = await connect();
    forged.send(F.T.AUTH, Buffer.from('e30.bad'));
    assert.deepEqual(F.decodeAuthOk((await forged.next(F.T.AUTH_OK)).payload), { ok: false, error: '凭据签名无效', serverTs: 0, caps: 0 });
    assert.equal(await forged.closed, 4001);

    const cred = await credential();
    hub.expireCredentials();
    const stale = await connect();
    stale.send(F.T.AUTH, Buffer.from(cred.credential.auth, 'base64'));
    assert.equal(F.decodeAuthOk((await stale.next(F.T.AUTH_OK)).payload).error, '凭据已过期');
  });

  test('a user without devices gets no credential', async () => {
    const token = hub.tokenFor('u_admin');
    const res = await fetch(hub.url + '/api/hub/realtime-credential', { headers: { Authorization: 'Bearer ' + token } });
    assert.equal((await res.json()).data.credential, null);
  });
});

describe('a gateway on another host', () => {
  test('credentials name the gateway on its own host, which answers AUTH there; a reset keeps it', async () => {
    const other = await startStandinHub({ gatewayHost: '127.0.0.2' });
    try {
      for (let round = 0; round < 2; round++) {
        const token = other.tokenFor('u_alice');
        const res = await fetch(other.url + '/api/hub/realtime-credential', { headers: { Authorization: 'Bearer ' + token } });
        const cred = (await res.json()).data;
        assert.match(cred.url, /^ws:\/\/127\.0\.0\.2:\d+\/gateway$/);
        assert.equal(cred.url, other.gatewayUrl);
        const c = await connect(cred.url);
        c.send(F.T.AUTH, Buffer.from(cred.credential.auth, 'base64'));
        assert.equal(F.decodeAuthOk((await c.next(F.T.AUTH_OK)).payload).ok, true);
        c.ws.close();
        other.reset();
      }
      const health = await fetch(other.gatewayUrl.replace(/^ws/, 'http').replace(/\/gateway$/, '/healthz'));
      assert.equal(health.status, 200);
    } finally {
      await other.stop();
    }
  });
});

describe('subscriptions and the notification cursor', () => {
  test('SUBSCRIBE answers a snapshot of the nodes in scope; NOTIFY rises and RESUME replays from the cursor', async () => {
    const c = await authed();
    c.send(F.T.SUBSCRIBE, F.encodeSubscribe(['n_alice_desk', 'n_bob_pc']));
    const snap = F.decodeSnapshot((await c.next(F.T.SNAPSHOT)).payload);
    assert.deepEqual(snap.nodes.map((n) => n.nodeId), ['n_alice_desk']);
    assert.equal(snap.nodes[0].detail.sessions.length, 3);

    const first = hub.pushNodeNotify('n_alice_desk', { kind: 'session_status', projectId: 'p_web', sessionId: 's_login', data: { status: 'completed' } });
    hub.pushNodeNotify('n_alice_desk', { kind: 'turn_done', data: {} });
    const n1 = F.decodeNotify((await c.next(F.T.NOTIFY)).payload);
    assert.deepEqual([n1.seq, n1.nodeId, n1.kind], [first, 'n_alice_desk', 'session_status']);
    await c.next(F.T.NOTIFY);

    const again = await authed();
    again.send(F.T.RESUME, F.encodeResume(first + 1, ['n_alice_desk']));
    const replayed = F.decodeNotify((await again.next(F.T.NOTIFY)).payload);
    assert.deepEqual([replayed.seq, replayed.kind], [first + 1, 'turn_done']);
    // The status update reached the REST view too.
    assert.equal(hub.store.nodes[0].sessions[0].status, 'completed');
  });

  test('STATUS follows a node going offline; PING is answered', async () => {
    const c = await authed();
    c.send(F.T.SUBSCRIBE, F.encodeSubscribe(['n_alice_lab1'], true));
    assert.equal(F.decodeSnapshot((await c.next(F.T.SNAPSHOT)).payload).nodes[0].detail, null);
    hub.setNodeOnline('n_alice_lab1', false);
    assert.equal(F.decodeNodeState((await c.next(F.T.STATUS)).payload).online, false);
    c.send(F.T.PING, Buffer.alloc(0));
    await c.next(F.T.PONG);
  });
});

describe('commands', () => {
  const cmd = (c, fields) => c.send(F.T.CMD, F.encodeCmd({ t: Date.now(), nonce: 'r1', reqId: 'r1', clientId: 'c', payload: {}, ...fields }));

  test('built-in answers, refusals for nodes out of scope and for a bad clock, and a test hook', async () => {
    const c = await authed();
    cmd(c, { type: 'get_node_info', nodeId: 'n_alice_desk' });
    const info = F.decodeAck((await c.next(F.T.ACK)).payload);
    assert.deepEqual([info.ok, info.data.label], [true, 'Alice 的台式机']);
    cmd(c, { type: 'get_node_info', nodeId: 'n_bob_pc' });
    assert.equal(F.decodeAck((await c.next(F.T.ACK)).payload).error, '无权访问该节点');
    cmd(c, { type: 'get_node_info', nodeId: 'n_alice_desk', t: Date.now() - 3_600_000 });
    assert.equal(F.decodeAck((await c.next(F.T.ACK)).payload).error, '时间戳越界');

    hub.configure({ onCommand: (m) => (m.type === 'echo' ? { ok: true, data: m.payload } : undefined) });
    cmd(c, { type: 'echo', nodeId: 'n_alice_desk', payload: { x: 1 } });
    assert.deepEqual(F.decodeAck((await c.next(F.T.ACK)).payload).data, { x: 1 });
  });

  test('with a node link, commands and terminal input go to the node and its answers come back', async () => {
    const node = new WebSocketServer({ port: 0, host: '127.0.0.1' });
    const seen = [];
    node.on('connection', (ws) =>
      ws.on('message', (data) => {
        const f = F.decodeFrame(Buffer.from(data));
        seen.push(f.type);
        if (f.type === F.T.CMD) {
          const m = F.decodeCmd(f.payload);
          ws.send(F.encodeFrame(F.T.ACK, F.encodeAck({ reqId: m.reqId, type: m.type, ok: true, data: { from: 'node' } })));
          ws.send(F.encodeFrame(F.T.NOTIFY, F.encodeNotify({ nodeId: m.nodeId, kind: 'turn_done', seq: 99, ts: 1, data: {} })));
        }
      }),
    );
    await new Promise((r) => node.once('listening', r));
    hub.configure({ nodeUrl: `ws://127.0.0.1:${node.address().port}` });
    try {
      const c = await authed();
      c.send(F.T.SUBSCRIBE, F.encodeSubscribe(['n_alice_desk']));
      await c.next(F.T.SNAPSHOT);
      cmd(c, { type: 'anything', nodeId: 'n_alice_desk' });
      assert.deepEqual(F.decodeAck((await c.next(F.T.ACK)).payload).data, { from: 'node' });
      // The gateway numbers the node's notification with its own cursor.
      assert.equal(F.decodeNotify((await c.next(F.T.NOTIFY)).payload).seq, 1);
      c.send(F.T.TERMINAL, F.encodeTerminal({ nodeId: 'n_alice_desk', terminalId: 't1', kind: 'input', data: Buffer.from('ls\n') }));
      for (const deadline = Date.now() + 30_000; seen.length < 2 && Date.now() < deadline; ) await new Promise((r) => setTimeout(r, 10));
      assert.deepEqual(seen, [F.T.CMD, F.T.TERMINAL]);
    } finally {
      node.close();
    }
  });

  test('coalesced framing packs several frames into one message', async () => {
    hub.configure({ framing: 'coalesce' });
    const c = await authed();
    let messages = 0;
    c.ws.on('message', () => messages++);
    c.send(F.T.SUBSCRIBE, F.encodeSubscribe(['n_alice_desk']));
    await c.next(F.T.SNAPSHOT);
    hub.pushNodeNotify('n_alice_desk', { kind: 'a' });
    hub.pushNodeNotify('n_alice_desk', { kind: 'b' });
    await c.next(F.T.NOTIFY);
    await c.next(F.T.NOTIFY);
    assert.equal(messages, 2);
  });
});
