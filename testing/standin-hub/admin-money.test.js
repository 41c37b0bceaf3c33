import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { SEED_USERS, startStandinHub } from './index.js';
import { csvCell } from './routes/admin-money.js';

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

  test('a refund tied to an order names a paid order of that user, once; amounts that round to no cent are refused', async () => {
    const admin = await login('admin');
    const refund = (user, body) => call('POST', `/admin/users/${user}/refund`, { token: admin, body: { reason: 'r', ...body } });
    const adjust = (deltaYuan) => call('POST', '/admin/users/u_bob/wallet', { token: admin, body: { deltaYuan } });
    await adjust(100);
    hub.store.orders.push({ id: 'ord_bob', userId: 'u_bob', purpose: 'wallet', amount: 1000, provider: 'wechat', status: 'paid', createdAt: new Date().toISOString(), paidAt: new Date().toISOString() });
    const cases = [
      // [user, body, status, code]
      ['u_bob', { amountYuan: 1, orderId: 'ord_paid' }, 404, 'not_found'], // Alice's order
      ['u_bob', { amountYuan: 1, orderId: 'ord_none' }, 404, 'not_found'],
      ['u_alice', { amountYuan: 1, orderId: 'ord_open' }, 400, 'not_paid'],
      ['u_bob', { amountYuan: 0.004 }, 400, 'bad_request'],
      ['u_bob', { amountYuan: 10, orderId: 'ord_bob' }, 200, null],
      ['u_bob', { amountYuan: 10, orderId: 'ord_bob' }, 409, 'already_refunded'],
    ];
    for (const [user, body, status, code] of cases) {
      const r = await refund(user, body);
      assert.deepEqual([r.status, r.body.error?.code ?? null], [status, code], JSON.stringify([user, body]));
    }
    for (const deltaYuan of [0.004, -0.004, 0, 'x']) assert.equal((await adjust(deltaYuan)).status, 400, String(deltaYuan));
    // Only the first top-up and the one refund moved money.
    assert.equal(hub.store.users.find((u) => u.id === 'u_bob').walletCents, 9000);
    assert.equal(hub.store.orders.find((o) => o.id === 'ord_bob').status, 'refunded');
    assert.equal(hub.store.orders.find((o) => o.id === 'ord_paid').status, 'paid');
  });

  test('exported cells: quotes, separators and both line breaks kept whole, formulas neutralised, numbers kept', () => {
    const cases = [
      ['plain', 'plain'],
      ['a,b', '"a,b"'],
      ['say "hi"', '"say ""hi"""'],
      ['two\nlines', '"two\nlines"'],
      ['carriage\rreturn', '"carriage\rreturn"'],
      ['=HYPERLINK("http://x")', `"'=HYPERLINK(""http://x"")"`],
      ['+1+1', "'+1+1"],
      ['-2+3', "'-2+3"],
      ['@SUM(A1)', "'@SUM(A1)"],
      ['\tcmd', "'\tcmd"],
      ['\r=1', `"'\r=1"`],
      [-425, '-425'],
      [1250, '1250'],
      [null, ''],
    ];
    for (const [value, want] of cases) assert.equal(csvCell(value), want, JSON.stringify(value));
  });

  test('a nickname that looks like a formula reaches the exported ledger as text', async () => {
    const admin = await login('admin');
    hub.store.users.find((u) => u.id === 'u_bob').nickname = '=cmd|" /C calc"!A0';
    await call('POST', '/admin/users/u_bob/wallet', { token: admin, body: { deltaYuan: 1, note: 'x' } });
    const csv = await call('GET', `/admin/reports/billing/export?from=${today()}&to=${today()}`, { token: admin });
    assert.ok(csv.body.includes(`,u_bob,"'=cmd|"" /C calc""!A0",admin,100,100,`), csv.body);
  });
});
