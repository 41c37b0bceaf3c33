import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { SEED_USERS, startStandinHub } from './index.js';

// The administrator's money routes: a top-up and a refund land in the wallet, the report and the CSV
// export agree with them, and the refusals a form shows.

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
  const json = res.headers.get('content-type')?.startsWith('application/json');
  return { status: res.status, body: json && text ? JSON.parse(text) : text };
}
const login = async (who) => (await call('POST', '/auth/login', { body: { email: SEED_USERS[who].email, password: SEED_USERS[who].password } })).body.data.token;
const today = () => new Date().toISOString().slice(0, 10);

describe('wallet, refund, report and export', () => {
  test('a top-up and a partial refund show in the wallet, the report totals and the exported ledger', async () => {
    const admin = await login('admin');
    await call('POST', '/admin/users/u_bob/wallet', { token: admin, body: { deltaYuan: 12.5, note: 'goodwill' } });
    const refund = await call('POST', '/admin/users/u_bob/refund', { token: admin, body: { amountYuan: 4.25, reason: 'double charge' } });
    assert.deepEqual(refund.body.data, { amountCents: 425, balanceCents: 825 });

    const wallet = (await call('GET', '/admin/wallets?userId=u_bob', { token: admin })).body.data;
    assert.equal(wallet.balanceCents, 825);
    assert.equal(wallet.usage.to, today());
    assert.deepEqual(wallet.entries.map((e) => [e.source, e.deltaCents, e.balanceAfterCents]), [['admin', 1250, 1250], ['refund', -425, 825]]);

    const range = `?from=${today()}&to=${today()}`;
    const report = (await call('GET', '/admin/reports/billing' + range, { token: admin })).body.data;
    assert.deepEqual([report.wallet.adminTopupCents, report.wallet.refundCents, report.wallet.netCents], [1250, 425, 825]);
    assert.equal(report.adminTopups.items[0].reason, 'goodwill');

    const csv = await call('GET', '/admin/reports/billing/export' + range, { token: admin });
    assert.equal(csv.status, 200);
    const lines = csv.body.trim().split('\n');
    assert.match(lines[0], /^kind,id,time,userId,userName,type,amountCents/);
    assert.ok(lines.some((l) => /^wallet,.*,u_bob,Bob,admin,1250,1250,,,goodwill$/.test(l)));
    assert.ok(lines.some((l) => /^wallet,.*,u_bob,Bob,refund,-425,825,,,double charge$/.test(l)));
    assert.ok(lines.includes('total,adminTopupCents,,,,,1250,,,,'));
    assert.ok(lines.includes('total,refundCents,,,,,425,,,,'));
    assert.ok(lines.includes('total,netCents,,,,,825,,,,'));
  });

  test('a refund needs an amount above 0, a reason and enough balance; a plain user may not export', async () => {
    const admin = await login('admin');
    for (const body of [{ amountYuan: 0, reason: 'x' }, { amountYuan: -1, reason: 'x' }, { amountYuan: 1, reason: '  ' }, { amountYuan: 1, reason: 'x' }]) {
      const r = await call('POST', '/admin/users/u_bob/refund', { token: admin, body });
      assert.equal(r.status, 400, JSON.stringify(body));
    }
    const bob = await login('bob');
    const refused = await call('GET', '/admin/reports/billing/export', { token: bob });
    assert.deepEqual([refused.status, refused.body.error.code], [403, 'forbidden']);
  });

  test('prices are whole numbers of at least 0 and warning days whole numbers above 0', async () => {
    const admin = await login('admin');
    for (const pricing of [
      { dailyPriceCents: -1, freeNodes: 1, warnDays: [7] },
      { dailyPriceCents: 2.5, freeNodes: 1, warnDays: [7] },
      { dailyPriceCents: 50, freeNodes: -3, warnDays: [7] },
      { dailyPriceCents: 50, freeNodes: 1, warnDays: [0] },
    ]) {
      assert.equal((await call('PUT', '/admin/node-billing', { token: admin, body: pricing })).status, 400, JSON.stringify(pricing));
    }
    const ok = await call('PUT', '/admin/node-billing', { token: admin, body: { dailyPriceCents: 0, freeNodes: 5000, warnDays: [15, 7, 3, 7] } });
    assert.deepEqual(ok.body.data.pricing, { dailyPriceCents: 0, freeNodes: 5000, warnDays: [15, 7, 3, 7] });
    assert.equal((await call('GET', '/admin/node-billing', { token: admin })).body.data.isDefault, false);
  });
});
