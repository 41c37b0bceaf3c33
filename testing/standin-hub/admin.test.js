import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { SEED_USERS, startStandinHub } from './index.js';

// The administrator's routes of the stand-in Hub: the role check on each, the audit entry of each change,
// and what a change does to the account it touches.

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
const lastAudit = async (token) => (await call('GET', '/admin/audit?limit=1', { token })).body.data.entries[0];

// Each change with the action it is logged under.
const CHANGES = [
  ['PATCH', '/admin/users/u_bob', { plan: 'pro', planExpiresAt: '2030-01-01T15:59:59.000Z' }, 'admin_user_updated'],
  ['POST', '/admin/users/u_bob/disable', undefined, 'admin_user_disabled'],
  ['POST', '/admin/users/u_bob/enable', undefined, 'admin_user_enabled'],
  ['DELETE', '/admin/users/u_bob', undefined, 'admin_user_deleted'],
  ['PATCH', '/admin/users/u_bob/role', { role: 'admin' }, 'admin_user_role'],
  ['POST', '/admin/users/u_bob/password', { newPassword: 'secret-2' }, 'admin_user_password_reset'],
  ['POST', '/admin/users/u_bob/notify', { title: 'Hello' }, 'admin_user_notified'],
  ['DELETE', '/admin/fleets/f_alice_lab', undefined, 'admin_fleet_deleted'],
  ['DELETE', '/admin/nodes/n_bob_pc', undefined, 'admin_node_deleted'],
  ['POST', '/admin/orders/ord_open/mark', { status: 'paid' }, 'admin_order_marked'],
];
const READS = ['/admin/overview', '/admin/users', '/admin/users/u_bob', '/admin/orders', '/admin/audit', '/admin/register-attempts'];

describe('admin routes', () => {
  test('a plain user is refused every route with "forbidden" and changes nothing', async () => {
    const alice = await login('alice');
    for (const [method, path, body] of [...READS.map((p) => ['GET', p]), ...CHANGES]) {
      const res = await call(method, path, { token: alice, body });
      assert.deepEqual([res.status, res.body.error.code], [403, 'forbidden'], method + ' ' + path);
    }
    assert.equal(hub.store.audit.length, 0);
    assert.equal(hub.store.users.find((u) => u.id === 'u_bob').status, 'active');
  });

  test('every change is logged with the acting administrator and its target', async () => {
    for (const [method, path, body, action] of CHANGES) {
      const admin = await login('admin'); // a fresh session each time: nothing here may sign the admin out
      const res = await call(method, path, { token: admin, body });
      assert.equal(res.status, 200, method + ' ' + path + ' ' + JSON.stringify(res.body));
      const entry = await lastAudit(admin);
      assert.equal(entry.action, action);
      assert.deepEqual([entry.userId, entry.userPhone, entry.userNickname], ['u_admin', SEED_USERS.admin.phone, '管理员']);
    }
    const admin = await login('admin');
    const filtered = (await call('GET', '/admin/audit?action=admin_user_disabled', { token: admin })).body.data;
    assert.deepEqual([filtered.total, filtered.entries[0].detail], [1, { userId: 'u_bob' }]);
  });

  test('a blocked account is refused with its reason and its old sessions stay gone once restored; a password reset signs out', async () => {
    const admin = await login('admin');
    for (const [method, path, body, refused] of [
      ['POST', '/admin/users/u_bob/disable', undefined, 'account_disabled'],
      ['DELETE', '/admin/users/u_bob', undefined, 'account_deleted'],
      ['POST', '/admin/users/u_bob/password', { newPassword: 'bob-pass' }, 'unauthorized'],
    ]) {
      const bob = await login('bob');
      await call(method, path, { token: admin, body });
      assert.equal((await call('GET', '/me', { token: bob })).body.error.code, refused, path);
      await call('POST', '/admin/users/u_bob/enable', { token: admin });
      assert.equal((await call('GET', '/me', { token: bob })).body.error.code, 'unauthorized', path);
    }
    const fresh = await login('bob');
    assert.equal((await call('GET', '/me', { token: fresh })).body.data.id, 'u_bob');
  });

  test('a plan change is checked, and a free plan clears the expiry', async () => {
    const admin = await login('admin');
    const bad = await call('PATCH', '/admin/users/u_alice', { token: admin, body: { plan: 'gold' } });
    const badDate = await call('PATCH', '/admin/users/u_alice', { token: admin, body: { plan: 'pro', planExpiresAt: 'soon' } });
    assert.deepEqual([bad.status, badDate.status], [400, 400]);
    assert.equal(hub.store.users.find((u) => u.id === 'u_alice').plan, 'pro');
    await call('PATCH', '/admin/users/u_alice', { token: admin, body: { plan: 'free', planExpiresAt: '2030-01-01T00:00:00.000Z' } });
    const row = (await call('GET', '/admin/users/u_alice', { token: admin })).body.data.summary;
    assert.deepEqual([row.plan, row.planExpiresAt], ['free', null]);
  });

  test('deleting a group moves its devices to the owner\'s ungrouped group; the ungrouped group itself stays', async () => {
    const admin = await login('admin');
    await call('DELETE', '/admin/fleets/f_alice_lab', { token: admin });
    const detail = (await call('GET', '/admin/users/u_alice', { token: admin })).body.data;
    assert.deepEqual(detail.fleets.map((f) => f.id), ['f_alice']);
    assert.equal(detail.fleets[0].nodeCount, 3);
    assert.equal(detail.nodes.length, 3);
    const refused = await call('DELETE', '/admin/fleets/f_alice', { token: admin });
    assert.equal(refused.status, 400);
  });

  test('the registration log searches the address too', async () => {
    const admin = await login('admin');
    await call('POST', '/auth/login', { body: { phone: '13711112222', code: (await call('POST', '/auth/sms/send', { body: { phone: '13711112222', purpose: 'login', clientId: 'x' } })).body.data.debugCode } });
    const found = (await call('GET', '/admin/register-attempts?q=127.0.0', { token: admin })).body.data;
    const failed = (await call('GET', '/admin/register-attempts?success=0', { token: admin })).body.data;
    assert.deepEqual([found.total, found.entries[0].source, failed.total], [1, 'auto_login', 0]);
  });
});
