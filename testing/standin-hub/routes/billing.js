import { badRequest, fail, notFound } from '../http.js';
import { chargesBy, chargeTotal, HOSTED_MODEL, sumChargeCents, usageDay } from '../ledger.js';

// Plans, wallet, orders and the hosted-model service. Orders stay "created" until a test (or the
// control route) marks them paid. The hosted-model account's balance is the user's one wallet, so a paid
// top-up shows there and in its top-up history at once.
//
// Switches (hub.config, also through /__control/config): `billingChannels` replaces the payment channels
// the Hub offers; `apiLinked: false` leaves accounts without hosted-model access; `paymentRedirect` answers
// a top-up with that payment page address instead of a QR code; `paymentsDisabled` refuses top-ups.

const PROVIDERS = ['wechat', 'alipay', 'vypay'];
const DEFAULT_CHANNELS = PROVIDERS.map((name) => ({ name, configured: name !== 'vypay', aggregate: name === 'vypay' }));

/** Yuan with at most two decimals (binary fractions aside: 0.07 is seven cents), above 0 and at most 100000. */
export function validTopupYuan(yuan) {
  if (typeof yuan !== 'number' || !Number.isFinite(yuan) || yuan < 0.01 || yuan > 100000) return false;
  return Math.abs(yuan * 100 - Math.round(yuan * 100)) < 1e-6;
}

/** The account's top-ups in yuan, oldest first, from the wallet's credits. */
function rechargesOf(s, userId) {
  const items = s.walletEntries
    .filter((e) => e.userId === userId && e.deltaCents > 0)
    .map((e) => ({
      id: e.ref ?? e.id, amount: e.deltaCents / 100, balance_after: e.balanceAfterCents / 100, created_at: e.createdAt,
      provider: e.provider ?? (e.source === 'admin' ? 'admin' : null), channel: e.channel ?? null, ...(e.note ? { note: e.note } : {}),
    }));
  return { total: items.reduce((n, r) => n + r.amount * 100, 0) / 100, items };
}

export function markOrderPaid(s, order) {
  if (order.status === 'paid') return;
  order.status = 'paid';
  order.paidAt = new Date().toISOString();
  const user = s.users.find((u) => u.id === order.userId);
  if (user && order.purpose !== 'plan') {
    user.walletCents = (user.walletCents ?? 0) + order.amount;
    s.walletEntries.push({ id: s.nextId('we'), userId: user.id, source: 'user', deltaCents: order.amount, balanceAfterCents: user.walletCents, adminName: null, provider: order.provider, channel: order.channel ?? null, note: null, createdAt: order.paidAt, ref: order.id });
  }
}

export function walletView(s, user) {
  const own = s.nodes.filter((n) => n.ownerId === user.id);
  const active = own.filter((n) => n.online).length;
  const price = s.nodeBilling.dailyPriceCents;
  const billable = Math.max(0, active - s.nodeBilling.freeNodes);
  const perDay = billable * price;
  const daysRemaining = perDay > 0 ? Math.floor((user.walletCents ?? 0) / perDay) : null;
  const warningTier = daysRemaining === null ? null : s.nodeBilling.warnDays.filter((d) => daysRemaining <= d).sort((a, b) => a - b)[0] ?? null;
  return {
    balanceCents: user.walletCents ?? 0,
    nodeBilling: {
      dailyPriceCents: price, activeNodes: billable, activeTotalNodes: active, totalNodes: own.length,
      suspendedNodes: own.filter((n) => n.billingStatus === 'suspended').length, exempt: user.role === 'admin',
      daysRemaining, freeNodes: s.nodeBilling.freeNodes, warningTier,
    },
  };
}

export function registerBillingRoutes(r, hub) {
  const s = hub.store;

  r.get('/subscription', ({ user }) => ({
    plan: user.plan, planExpiresAt: user.planExpiresAt,
    usage: { nodes: s.nodes.filter((n) => n.ownerId === user.id).length, fleets: s.fleets.filter((f) => f.ownerId === user.id).length },
    limits: user.plan === 'free' ? { maxNodes: 3, maxFleets: 3 } : { maxNodes: 50, maxFleets: 50 },
  }));

  r.get('/billing/channels', () => hub.config.billingChannels ?? DEFAULT_CHANNELS);

  const ownOrder = (user, id) => s.orders.find((o) => o.id === id && o.userId === user.id) ?? notFound('订单不存在');
  r.get('/orders', ({ user }) =>
    s.orders.filter((o) => o.userId === user.id).map(({ id, purpose, amount, provider, status, createdAt, paidAt }) => ({ id, purpose, amount, provider, status, createdAt, paidAt })),
  );
  r.get('/orders/:id/sync', ({ user, params }) => ({ paid: ownOrder(user, params.id).status === 'paid' }));

  r.get('/wallet', ({ user }) => walletView(s, user));

  r.get('/statement', ({ user }) => {
    const entries = s.walletEntries.filter((e) => e.userId === user.id);
    const topup = entries.filter((e) => e.deltaCents > 0).reduce((n, e) => n + e.deltaCents, 0);
    const nodeCharges = (s.nodeCharges ?? []).filter((c) => c.userId === user.id).map(({ userId: _u, ...c }) => c);
    const usage = s.usage.filter((u) => u.userId === user.id);
    return {
      totals: { closingBalanceCents: user.walletCents ?? 0, walletTopupCents: topup, nodeChargeCents: nodeCharges.reduce((n, c) => n + c.amountCents, 0), modelChargeCents: sumChargeCents(usage) },
      nodeCharges,
      modelUsage: { items: chargesBy(usage, usageDay).map((d) => ({ day: d.key, requests: d.requests, charge: d.chargeCents / 100 })) },
      entries: entries.map((e) => ({ ref: e.ref ?? e.id, at: e.createdAt, amountCents: e.deltaCents, balanceAfterCents: e.balanceAfterCents, provider: e.provider, note: e.note })),
    };
  });

  const apiState = (user) => {
    if (!s.apiService.has(user.id)) s.apiService.set(user.id, { request: null });
    return s.apiService.get(user.id);
  };

  r.get('/api-service', ({ user, query }) => {
    const st = apiState(user);
    // The range is two instants (a local midnight and now), not calendar days: the usage is kept to them
    // before it is summed. Charges are in yuan, as the wallet was charged.
    const fromMs = Date.parse(query.get('from') ?? '');
    const toMs = Date.parse(query.get('to') ?? '');
    const usage = s.usage.filter((u) => u.userId === user.id && (Number.isNaN(fromMs) || u.at >= fromMs) && (Number.isNaN(toMs) || u.at <= toMs));
    const byModel = query.get('groupBy') === 'model';
    const row = (g) => ({ requests: g.requests, prompt_tokens: g.promptTokens, completion_tokens: g.completionTokens, charge: g.chargeCents / 100 });
    const items = chargesBy(usage, byModel ? () => HOSTED_MODEL : usageDay).map((g) => ({ [byModel ? 'model' : 'day']: g.key, ...row(g) }));
    const balance = (user.walletCents ?? 0) / 100;
    return {
      linked: hub.config.apiLinked !== false, gatewayConfigured: hub.config.gatewayConfigured !== false,
      balance: { available: balance, reserved: 0, ledger_balance: balance }, bonusYuan: 0,
      usage: { summary: row(chargeTotal(usage)), items, group_by: byModel ? 'model' : 'day' },
      nodes: { activeTotal: s.nodes.filter((n) => n.ownerId === user.id && n.online).length, total: s.nodes.filter((n) => n.ownerId === user.id).length },
      recharges: rechargesOf(s, user.id),
      ...(st.request ? { request: st.request } : {}),
    };
  });

  r.post('/api-service/request', ({ user, body = {} }) => {
    if (String(body.purpose ?? '').trim().length < 5) badRequest('请填写用途（至少 5 个字）');
    apiState(user).request = { status: 'pending', at: new Date().toISOString() };
    return null;
  });

  r.post('/api-service/topup', ({ user, body = {} }) => {
    const yuan = body.amountYuan;
    if (!validTopupYuan(yuan)) badRequest('金额不正确');
    const provider = body.provider ?? 'wechat';
    if (!PROVIDERS.includes(provider)) badRequest('支付方式不正确');
    const channels = hub.config.billingChannels ?? DEFAULT_CHANNELS;
    if (!channels.some((c) => c.name === provider && c.configured)) badRequest('该支付方式未开通');
    if (hub.config.paymentsDisabled) fail(503, 'payment_unavailable', '支付暂不可用');
    const order = {
      id: s.nextId('ord'), userId: user.id, purpose: 'api_topup', amount: Math.round(yuan * 100), provider, channel: body.channel ?? provider,
      status: 'created', createdAt: new Date().toISOString(), paidAt: null, plan: null, period: null,
    };
    s.orders.push(order);
    if (hub.config.paymentRedirect) return { redirectUrl: hub.config.paymentRedirect, order: { id: order.id } };
    return { qrContent: 'vypay://order/' + order.id, order: { id: order.id } };
  });
}
