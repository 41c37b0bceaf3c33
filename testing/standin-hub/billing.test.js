import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startStandinHub } from './index.js';

// The stand-in's money routes as the top-up dialog and the API page use them: the payment channels a test
// sets, an order that stays open until marked paid, and the one wallet that the API account shows.

let hub;
before(async () => (hub = await startStandinHub()));
after(() => hub.stop());
beforeEach(() => hub.reset());

async function call(method, path, { token, body } = {}) {
  const res = await fetch(hub.url + path, {
    method,
    headers: { ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}), ...(token ? { Authorization: 'Bearer ' + token } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

describe('top-ups', () => {
  test('an order stays open until the control route marks it paid; then the wallet and its history show it', async () => {
    const token = hub.tokenFor('u_alice');
    const before = (await call('GET', '/api/hub/api-service', { token })).body.data;
    // The seeded ¥50 top-up, less what the devices and the hosted model have cost since.
    assert.equal(before.balance.available, 20.28);
    assert.deepEqual(before.recharges, { total: 50, items: [{ id: 'ord_paid', amount: 50, balance_after: 50, created_at: before.recharges.items[0].created_at, provider: 'wechat', channel: null }] });

    const created = (await call('POST', '/api/hub/api-service/topup', { token, body: { amountYuan: 30.07, provider: 'alipay', channel: 'alipay' } })).body.data;
    assert.match(created.qrContent, /^vypay:\/\/order\//);
    const id = created.order.id;
    assert.equal((await call('GET', `/api/hub/orders/${id}/sync`, { token })).body.data.paid, false);

    assert.deepEqual((await call('POST', '/__control/order-paid', { body: { orderId: id } })).body.data, { found: true });
    assert.equal((await call('GET', `/api/hub/orders/${id}/sync`, { token })).body.data.paid, true);
    const afterPay = (await call('GET', '/api/hub/api-service', { token })).body.data;
    assert.equal(afterPay.balance.available, 50.35);
    assert.equal(afterPay.recharges.total, 80.07);
    assert.deepEqual(afterPay.recharges.items.at(-1), { id, amount: 30.07, balance_after: 50.35, created_at: afterPay.recharges.items.at(-1).created_at, provider: 'alipay', channel: 'alipay' });
    // Marking it again credits nothing more.
    await call('POST', '/__control/order-paid', { body: { orderId: id } });
    assert.equal((await call('GET', '/api/hub/api-service', { token })).body.data.balance.available, 50.35);
  });

  test('channels a test sets are offered and enforced; bad amounts are refused', async () => {
    const token = hub.tokenFor('u_alice');
    await call('POST', '/__control/config', { body: { billingChannels: [{ name: 'vypay', configured: true, aggregate: true }] } });
    assert.deepEqual((await call('GET', '/api/hub/billing/channels', { token })).body.data, [{ name: 'vypay', configured: true, aggregate: true }]);
    const refused = await call('POST', '/api/hub/api-service/topup', { token, body: { amountYuan: 10, provider: 'wechat', channel: 'wechat' } });
    assert.equal(refused.status, 400);
    const ok = await call('POST', '/api/hub/api-service/topup', { token, body: { amountYuan: 10, provider: 'vypay', channel: 'any' } });
    assert.equal(ok.status, 200);
    for (const amountYuan of [0, 0.001, 1.005, 100000.01, '10', -1]) {
      const bad = await call('POST', '/api/hub/api-service/topup', { token, body: { amountYuan, provider: 'vypay', channel: 'any' } });
      assert.equal(bad.status, 400, `amount ${amountYuan}`);
    }
  });

  test('usage is counted between the two instants asked for', async () => {
    const token = hub.tokenFor('u_alice');
    const usage = async (from, to) => (await call('GET', `/api/hub/api-service?from=${from}&to=${to}`, { token })).body.data.usage.summary.requests;
    const now = Date.now();
    const recent = hub.store.usage.filter((u) => u.userId === 'u_alice' && u.at >= now - 3_600_000).reduce((n, u) => n + u.calls, 0);
    assert.ok(recent > 0);
    assert.equal(await usage(new Date(now - 3_600_000).toISOString(), new Date(now).toISOString()), recent);
    assert.equal(await usage(new Date(now + 60_000).toISOString(), new Date(now + 120_000).toISOString()), 0);
  });

  test('a payment page instead of a QR code, and accounts without access', async () => {
    const token = hub.tokenFor('u_alice');
    hub.configure({ paymentRedirect: 'https://pay.example/checkout', apiLinked: false });
    const created = (await call('POST', '/api/hub/api-service/topup', { token, body: { amountYuan: 5, provider: 'wechat', channel: 'wechat' } })).body.data;
    assert.deepEqual([created.qrContent, created.redirectUrl], [undefined, 'https://pay.example/checkout']);
    assert.equal((await call('GET', '/api/hub/api-service', { token })).body.data.linked, false);
  });
});
