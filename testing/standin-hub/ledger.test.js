import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startStandinHub } from './index.js';
import { chargeCents, YUAN_PER_USD } from './ledger.js';

// The seeded money as every answer carries it: a spend is the same amount in each answer, in dollars where
// the answer speaks dollars and in yuan where it speaks yuan, and the wallet's balance is what its top-ups
// left after the spend.

let hub;
before(async () => (hub = await startStandinHub()));
after(() => hub.stop());
beforeEach(() => hub.reset());

async function get(path, who) {
  const res = await fetch(hub.url + '/api/hub' + path, { headers: { Authorization: 'Bearer ' + hub.tokenFor(who) } });
  assert.equal(res.status, 200, path);
  return (await res.json()).data;
}
const utcDay = (ms) => new Date(ms).toISOString().slice(0, 10);
const yuanToCents = (yuan) => Math.round(yuan * 100);

describe('the ledger', () => {
  test('a call costing dollars is charged whole cents of yuan at the one rate', () => {
    assert.equal(YUAN_PER_USD, 7.2);
    for (const [costUsd, cents] of [[0.55, 396], [0.1, 72], [0.45, 324], [0.005, 4], [0, 0], [undefined, 0]]) {
      assert.equal(chargeCents({ costUsd }), cents, `$${costUsd}`);
    }
  });

  test("each day's model spend is one amount in the usage report, the API account, the statement and the admin's wallet view", async () => {
    const now = Date.now();
    const report = await get(`/usage?from=${utcDay(now - 29 * 86_400_000)}&to=${utcDay(now)}`, 'u_alice');
    const api = await get('/api-service?groupBy=day', 'u_alice');
    const statement = await get('/statement', 'u_alice');
    const wallet = await get('/admin/wallets?userId=u_alice', 'u_admin');
    assert.equal(report.days.length, 7, 'a week of usage');

    const inCents = (usd) => Math.round(usd * YUAN_PER_USD * 100);
    const perDay = (items, day, cents) => cents(items.find((i) => i.day === day));
    for (const { key, agg } of report.days) {
      assert.ok(agg.costUsd > 0, key);
      const want = inCents(agg.costUsd);
      assert.equal(perDay(api.usage.items, key, (i) => yuanToCents(i.charge)), want, `API account, ${key}`);
      assert.equal(perDay(statement.modelUsage.items, key, (i) => yuanToCents(i.charge)), want, `statement, ${key}`);
      assert.equal(perDay(wallet.usage.items, key, (i) => i.chargeCents), want, `admin wallet, ${key}`);
    }
    const total = inCents(report.total.costUsd);
    assert.deepEqual(
      [yuanToCents(api.usage.summary.charge), statement.totals.modelChargeCents, wallet.usage.summary.chargeCents],
      [total, total, total],
      'the totals in yuan',
    );

    // The administrator's dollar figures are the same dollars: only Alice's devices spent.
    const overview = await get('/admin/overview', 'u_admin');
    const users = (await get('/admin/users?withUsage=1', 'u_admin')).items;
    const alice = users.find((u) => u.id === 'u_alice');
    const detail = await get('/admin/users/u_alice', 'u_admin');
    const today = report.days.find((d) => d.key === utcDay(now)).agg.costUsd;
    assert.deepEqual(
      [overview.usage.costUsd, alice.usage.costUsd, detail.usage.total.costUsd, alice.usageToday.costUsd],
      [report.total.costUsd, report.total.costUsd, report.total.costUsd, today],
      'the totals in dollars',
    );
  });

  test('the balance is the top-ups less node and model charges, in every answer, also after a paid top-up', async () => {
    const check = async (what) => {
      const statement = await get('/statement', 'u_alice');
      const t = statement.totals;
      const left = t.walletTopupCents - t.nodeChargeCents - t.modelChargeCents;
      const api = await get('/api-service', 'u_alice');
      const wallet = await get('/wallet', 'u_alice');
      const adminWallet = await get('/admin/wallets?userId=u_alice', 'u_admin');
      assert.deepEqual(
        [t.closingBalanceCents, wallet.balanceCents, yuanToCents(api.balance.available), adminWallet.balanceCents],
        [left, left, left, left],
        what,
      );
      return statement;
    };
    const statement = await check('as seeded');

    // A node charge is the wallet's daily price for its billable devices, and the finance report books the same.
    const { nodeBilling } = await get('/wallet', 'u_alice');
    for (const c of statement.nodeCharges) assert.equal(c.amountCents, c.billableNodes * nodeBilling.dailyPriceCents, c.day);
    assert.equal(statement.nodeCharges.at(-1).billableNodes, nodeBilling.activeNodes, 'billed as the wallet counts it now');
    const report = await get('/admin/reports/billing?from=2000-01-01', 'u_admin');
    assert.equal(report.wallet.seatCents, statement.totals.nodeChargeCents, 'seat charges');
    assert.deepEqual(
      [report.nodeBilling.activeBillableNodes, report.nodeBilling.mrrCents],
      [nodeBilling.activeNodes, nodeBilling.activeNodes * nodeBilling.dailyPriceCents * 30],
      'billable nodes and their monthly estimate',
    );

    await fetch(hub.url + '/__control/order-paid', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ orderId: 'ord_open' }) });
    const paid = await check('after the ¥30 top-up');
    assert.equal(paid.totals.closingBalanceCents, statement.totals.closingBalanceCents + 3000);
  });
});
