import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startStandinHub } from '../standin-hub/index.js';
import { startStandinNode } from './index.js';

// A node enrolled with a code from a real stand-in Hub: the Hub takes the code once, the node links to
// the Hub's device gateway with the pairing it got back and shows as online in the group; a code used
// again is refused with the Hub's own error, and the node stays enrolled as it was. A node asked to join
// with the token of a signed-in account (what the desktop does after sign-in) becomes one of that account's
// devices, the same one however often it joins again, and stays that device across a restart.

let hub;
let node;

before(async () => {
  hub = await startStandinHub();
  node = await startStandinNode();
});
after(async () => {
  await node?.stop();
  await hub?.stop();
});

async function call(method, path, body) {
  const res = await fetch(hub.url + '/api/hub' + path, {
    method,
    headers: { Authorization: 'Bearer ' + hub.tokenFor('u_alice'), ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await res.json()).data;
}

/** Waits for a state; the deadline only turns a hang into a failure with a name. */
async function until(check, what) {
  const deadline = Date.now() + 60_000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error('never reached: ' + what);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const enroll = (code, hubUrl = hub.url) => node.request('POST', '/api/v1/fleet/enroll', { body: { hubUrl, code } });

test('a code enrols the node once, links it to the Hub and a reused code gets the Hub refusal', async () => {
  const fleet = await call('POST', '/fleets', { name: 'Lab' });
  const { code } = await call('POST', `/fleets/${fleet.id}/enrollment`);
  const nodesOfFleet = () => call('GET', `/fleets/${fleet.id}/nodes`);

  const first = await enroll(code, hub.url + '/');
  assert.equal(first.status, 200, JSON.stringify(first.body));
  const { nodeId } = first.body.data;
  const [device] = await nodesOfFleet();
  assert.deepEqual([device.nodeId, device.label], [nodeId, os.hostname()], 'the Hub holds the node under the id it gave');
  const online = await until(async () => (await nodesOfFleet()).find((n) => n.online), 'the device online in its group');
  assert.equal(online.nodeId, nodeId);
  const status = (await node.request('GET', '/api/v1/fleet/status')).body.data;
  assert.deepEqual(status, { linked: true, nodeId, online: true, hubUrl: hub.url, gatewayUrl: hub.url.replace('http', 'ws') + '/gateway/node' });

  const again = await enroll(code);
  assert.deepEqual([again.status, again.body.error.code, again.body.error.message], [400, 'invalid_code', '接入码无效或已过期']);
  assert.equal((await nodesOfFleet()).length, 1, 'no second device at the Hub');
  assert.equal((await node.request('GET', '/api/v1/fleet/status')).body.data.nodeId, nodeId, 'the node keeps its enrolment');

  // Unlinking closes the device link, and the Hub sees the device go.
  assert.equal((await node.request('POST', '/api/v1/fleet/unlink')).status, 200);
  await until(async () => (await nodesOfFleet()).every((n) => !n.online), 'the device offline after unlinking');
});

test('an unreachable Hub is reported as such and links nothing', async () => {
  const res = await enroll('ENCODE01', 'http://127.0.0.1:9');
  assert.deepEqual([res.status, res.body.error.code], [502, 'hub_unreachable']);
  assert.equal((await node.request('GET', '/api/v1/fleet/status')).body.data.linked, false);
});

test('a signed-in account\'s token makes the node one of its devices, the same one after a new sign-in and a restart', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-enrol-token-'));
  const folders = { dataDir: path.join(dir, 'data'), workspace: path.join(dir, 'ws') };
  let own = await startStandinNode(folders);
  try {
    const ungrouped = (await call('GET', '/fleets')).find((f) => f.ungrouped).id;
    const devices = () => call('GET', `/fleets/${ungrouped}/nodes`);
    const before = (await devices()).map((d) => d.nodeId);
    const join = () => own.request('POST', '/api/v1/fleet/enroll', { body: { hubUrl: hub.url + '/', hubToken: hub.tokenFor('u_alice') } });

    const first = await join();
    assert.equal(first.status, 200, JSON.stringify(first.body));
    const { nodeId } = first.body.data;
    assert.ok(!before.includes(nodeId), 'a device of its own');
    const mine = await until(async () => (await devices()).find((d) => d.nodeId === nodeId && d.online), 'this computer online among the devices');
    assert.equal(mine.label, os.hostname());
    const status = (await own.request('GET', '/api/v1/fleet/status')).body.data;
    assert.deepEqual([status.linked, status.nodeId, status.hubUrl], [true, nodeId, hub.url]);
    // The owner's pages hear of the new device.
    const notes = await call('GET', '/notifications');
    assert.ok(notes.items.some((n) => n.type === 'node_enrolled'), JSON.stringify(notes.items));

    // Signing in again on the same computer: the same device, no second one.
    assert.equal((await join()).body.data.nodeId, nodeId);
    assert.equal((await devices()).filter((d) => !before.includes(d.nodeId)).length, 1, 'one device for this computer');

    // Restarted, it is still linked as that device and comes back online.
    await own.stop();
    await until(async () => (await devices()).find((d) => d.nodeId === nodeId && !d.online), 'the device offline while the node is down');
    own = await startStandinNode(folders);
    assert.equal((await own.request('GET', '/api/v1/fleet/status')).body.data.nodeId, nodeId);
    await until(async () => (await devices()).find((d) => d.nodeId === nodeId && d.online), 'the device online again after the restart');
    const kept = fs.statSync(path.join(folders.dataDir, 'fleet-link.json'));
    assert.equal(kept.mode & 0o077, 0, 'the device credentials are readable by the owner alone');

    // A reset node is a new installation: unlinked, and nothing of the link left in its folder.
    assert.equal((await own.request('POST', '/__standin/reset', { body: {} })).status, 200);
    assert.equal((await own.request('GET', '/api/v1/fleet/status')).body.data.linked, false);
    assert.ok(!fs.existsSync(path.join(folders.dataDir, 'fleet-link.json')));
  } finally {
    await own.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('an account the Hub refuses, or whose balance is short, links nothing and says why', async () => {
  const cases = [
    { token: 'tok_not_signed_in', status: 401, code: 'unauthorized' },
    { token: hub.tokenFor('u_alice'), walletCents: -1, status: 402, code: 'insufficient', message: '接入失败：余额不足' },
  ];
  const alice = hub.store.users.find((u) => u.id === 'u_alice');
  const wallet = alice.walletCents;
  await node.request('POST', '/api/v1/fleet/unlink');
  try {
    for (const c of cases) {
      alice.walletCents = c.walletCents ?? wallet;
      const res = await node.request('POST', '/api/v1/fleet/enroll', { body: { hubUrl: hub.url, hubToken: c.token } });
      assert.deepEqual([res.status, res.body.error.code], [c.status, c.code], c.code);
      if (c.message) assert.equal(res.body.error.message, c.message);
      assert.equal((await node.request('GET', '/api/v1/fleet/status')).body.data.linked, false, c.code);
    }
  } finally {
    alice.walletCents = wallet;
  }
});
