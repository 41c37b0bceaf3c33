import assert from 'node:assert/strict';
import os from 'node:os';
import { after, before, test } from 'node:test';
import { startStandinHub } from '../standin-hub/index.js';
import { startStandinNode } from './index.js';

// A node enrolled with a code from a real stand-in Hub: the Hub takes the code once, the node links to
// the Hub's device gateway with the pairing it got back and shows as online in the group; a code used
// again is refused with the Hub's own error, and the node stays enrolled as it was.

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
