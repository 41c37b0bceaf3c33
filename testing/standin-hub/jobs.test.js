import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { WebSocket } from 'ws';
import { startStandinNode } from '../standin-node/index.js';
import * as F from './frames.js';
import { startStandinHub } from './index.js';

// The job queue end to end: the Hub's queue and a real stand-in node that claims jobs over the gateway
// and runs them (a shell in a temporary folder, the scripted agent for AI tasks).

let hub;
let node;
let token;

before(async () => {
  hub = await startStandinHub();
  node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '2' } });
});
after(async () => {
  await node?.stop();
  await hub?.stop();
});
beforeEach(async () => {
  await node.request('POST', '/__standin/jobs/unlink');
  hub.reset();
  token = hub.tokenFor('u_alice');
});

async function call(method, path, body) {
  const res = await fetch(hub.url + '/api/hub' + path, {
    method,
    headers: { Authorization: 'Bearer ' + token, ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  return { status: res.status, data: json.data, error: json.error };
}

async function link(nodeId, fleetId) {
  const pairing = (await call('GET', `/fleets/${fleetId}/pairing`)).data;
  const res = await node.request('POST', '/__standin/jobs/link', {
    body: { gatewayUrl: hub.url.replace('http', 'ws') + '/gateway/node', nodeId, fleetToken: pairing.fleetToken, fleetSecret: pairing.fleetSecret },
  });
  assert.equal(res.status, 200);
  await until(async () => (await node.request('GET', '/__standin/jobs')).body.data.connected);
}

/** Waits for a state; the deadline only turns a hang into a failure with a name. */
async function until(check, what = 'the expected state') {
  const deadline = Date.now() + 60_000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('never reached: ' + what);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const jobs = async () => (await call('GET', '/jobs?limit=200')).data.items;
const jobOf = async (id) => (await jobs()).find((j) => j.id === id);
const settled = (id) => until(async () => {
  const j = await jobOf(id);
  return j && ['done', 'failed', 'cancelled'].includes(j.status) ? j : null;
});

describe('job queue', () => {
  test('a linked device runs shell commands for real and AI tasks through its agent', async () => {
    await link('n_alice_desk', 'f_alice');
    const created = await call('POST', '/jobs', {
      items: [
        { nodeId: 'n_alice_desk', kind: 'script', projectId: 'p_web', command: 'pwd; echo hello > f.txt; cat f.txt' },
        { nodeId: 'n_alice_desk', kind: 'script', projectId: 'p_web', command: 'echo broken >&2; exit 3' },
        { nodeId: 'n_alice_desk', kind: 'script', projectId: 'p_web', command: 'sleep 5', timeoutSeconds: 1 },
        { nodeId: 'n_alice_desk', kind: 'ai', projectId: '', prompt: '[plain] 总结一下项目', mode: 'auto' },
      ],
    });
    const [ok, bad, slow, ai] = created.data.items.map((j) => j.id);

    const done = await settled(ok);
    assert.equal(done.status, 'done');
    assert.equal(done.exitCode, 0);
    assert.equal(done.claimedBy, 'n_alice_desk');
    assert.match(done.result, /vy-job-.*\nhello\n$/); // ran in a temporary folder of its own
    assert.equal(done.attempts, 1);

    const failed = await settled(bad);
    assert.deepEqual([failed.status, failed.exitCode, failed.error], ['failed', 3, 'broken']);
    const timedOut = await settled(slow);
    assert.equal(timedOut.status, 'failed');
    assert.match(timedOut.error, /1 秒/);

    const answered = await settled(ai);
    assert.equal(answered.status, 'done');
    assert.ok(answered.sessionId);
    assert.ok(answered.result.length > 0);
    const chat = await node.request('GET', `/api/v1/sessions/${answered.sessionId}/state`);
    assert.equal(chat.status, 200);

    // A retried job runs again and counts its attempts.
    await call('POST', `/jobs/${bad}/retry`);
    await until(async () => (await jobOf(bad)).attempts === 2 && (await jobOf(bad)).status === 'failed');
  });

  test('priority first, a job for any device is claimed, and cancelling a running job stops it on the device', async () => {
    const first = await call('POST', '/jobs', {
      items: [
        { kind: 'script', projectId: 'p', command: 'echo anywhere' },
        { nodeId: 'n_alice_desk', kind: 'script', projectId: 'p', command: 'sleep 30' },
        { nodeId: 'n_alice_lab2', kind: 'script', projectId: 'p', command: 'echo never' },
      ],
    });
    const [anywhere, long, elsewhere] = first.data.items.map((j) => j.id);
    await call('POST', '/jobs', { items: [{ nodeId: 'n_alice_desk', kind: 'script', projectId: 'p', command: 'echo urgent', priority: 9 }] });
    await link('n_alice_desk', 'f_alice');

    const running = await until(async () => ((await jobOf(long)).status === 'running' ? jobOf(long) : null));
    const order = (await node.request('GET', '/__standin/jobs')).body.data.finished.map((f) => f.id);
    assert.equal(order.length, 2, 'the urgent job and the any-device job ran before the long one');
    assert.equal((await jobOf(anywhere)).claimedBy, 'n_alice_desk');
    assert.equal(running.claimedBy, 'n_alice_desk');

    await call('POST', `/jobs/${long}/cancel`);
    await until(async () => (await node.request('GET', '/__standin/jobs')).body.data.finished.some((f) => f.id === long));
    assert.equal((await jobOf(long)).status, 'cancelled');
    assert.equal((await jobOf(elsewhere)).status, 'queued', "another device's job is left alone");
    const again = await call('POST', `/jobs/${long}/cancel`);
    assert.equal(again.error.code, 'job_finished');
  });

  test('a bad item queues nothing, and a device with the wrong pairing is refused', async () => {
    for (const items of [
      [],
      [{ kind: 'script', projectId: 'p', command: 'ls' }, { kind: 'script', projectId: 'p', command: '  ' }],
      [{ nodeId: 'n_bob_pc', kind: 'script', projectId: 'p', command: 'ls' }],
      [{ kind: 'script', projectId: 'p', command: 'ls', timeoutSeconds: 301 }],
      [{ kind: 'ai', projectId: 'p', prompt: 'x', mode: 'yolo' }],
    ]) {
      const res = await call('POST', '/jobs', { items });
      assert.equal(res.status, 400, JSON.stringify(items));
    }
    assert.equal((await jobs()).length, 1); // the seeded one

    await call('GET', '/fleets/f_alice/pairing');
    const ws = new WebSocket(hub.url.replace('http', 'ws') + '/gateway/node');
    await new Promise((r) => ws.on('open', r));
    const answer = new Promise((r) => ws.once('message', (data) => r(F.decodeAuthOk(F.decodeFrame(Buffer.from(data)).payload))));
    ws.send(F.encodeFrame(F.T.AUTH, Buffer.from(JSON.stringify({ nodeId: 'n_alice_desk', fleetToken: 'x', fleetSecret: 'y' }))));
    assert.deepEqual(await answer, { ok: false, error: '设备凭据无效', serverTs: 0, caps: 0 });
    ws.terminate();
  });
});
