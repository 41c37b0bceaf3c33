import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { SEED_USERS, startStandinHub } from './index.js';

let hub;
before(async () => (hub = await startStandinHub()));
after(() => hub.stop());
beforeEach(() => hub.reset());

async function call(method, path, { token, body } = {}) {
  const res = await fetch(hub.url + '/api/hub' + path, {
    method,
    headers: { ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}), ...(token ? { Authorization: 'Bearer ' + token } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}
const login = async (who) => (await call('POST', '/auth/login', { body: { email: SEED_USERS[who].email, password: SEED_USERS[who].password } })).body.data.token;

test('a code enrols one device into its group, once', async () => {
  const alice = await login('alice');
  const { code } = (await call('POST', '/fleets/f_alice_lab/enrollment', { token: alice })).body.data;
  assert.match(code, /^[A-Za-z0-9_-]+$/);
  const linked = await call('POST', '/enroll', { body: { code, label: 'Build box' } });
  assert.equal(linked.body.data.fleetId, 'f_alice_lab');
  const nodes = (await call('GET', '/fleets/f_alice_lab/nodes', { token: alice })).body.data;
  assert.ok(nodes.some((n) => n.nodeId === linked.body.data.nodeId && n.label === 'Build box'));
  for (const again of [code, 'NOPE']) assert.equal((await call('POST', '/enroll', { body: { code: again } })).body.error.code, 'invalid_code');
});

test('the activity log records sharing and leaving, and is read by the owner and the recipient only', async () => {
  const [alice, bob, admin] = [await login('alice'), await login('bob'), await login('admin')];
  const { code } = (await call('POST', '/fleets/f_alice_lab/enrollment', { token: alice })).body.data;
  const { nodeId } = (await call('POST', '/enroll', { body: { code } })).body.data;
  await call('POST', `/fleets/f_alice_lab/nodes/${nodeId}/grants`, { token: alice, body: { account: SEED_USERS.bob.email, expiresAt: new Date(Date.now() + 86_400_000).toISOString(), allowModelSpend: true } });
  const asBob = await call('GET', `/nodes/${nodeId}/activity`, { token: bob });
  assert.deepEqual(asBob.body.data.items.map((a) => a.action), ['grant_create', 'enroll']);
  assert.equal((await call('GET', `/nodes/${nodeId}/activity`, { token: admin })).status, 404);
  await call('POST', `/shared/nodes/${nodeId}/leave`, { token: bob });
  assert.equal((await call('GET', `/nodes/${nodeId}/activity`, { token: bob })).status, 404);
  const log = (await call('GET', `/nodes/${nodeId}/activity`, { token: alice })).body.data.items;
  assert.deepEqual([log[0].action, log[0].actor.via], ['grant_leave', 'operator']);
});
