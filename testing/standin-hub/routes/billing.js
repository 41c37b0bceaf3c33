import { badRequest, fail, notFound } from '../http.js';
import { usageReport } from './work.js';

// Plans, wallet, orders and the hosted-model service. Orders stay "created" until a test (or the
// control route) marks them paid.

const PROVIDERS = ['wechat', 'alipay', 'vypay'];

export function markOrderPaid(s, order) {
  if (order.status === 'paid') return;
  order.status = 'paid';
  order.paidAt = new Date().toISOString();
  const user = s.users.find((u) => u.id === order.userId);
  if (user && order.purpose !== 'plan') {
    user.walletCents = (user.walletCents ?? 0) + order.amount;
    s.walletEntries.push({ id: s.nextId('we'), userId: user.id, source: 'user', deltaCents: order.amount, balanceAfterCents: user.walletCents, adminName: null, provider: order.provider, note: null, createdAt: order.paidAt, ref: order.id });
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

  r.get('/billing/channels', () => PROVIDERS.map((name) => ({ name, configured: name !== 'vypay', aggregate: name === 'vypay' })));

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
    return {
      totals: { closingBalanceCents: user.walletCents ?? 0, walletTopupCents: topup, nodeChargeCents: nodeCharges.reduce((n, c) => n + c.amountCents, 0), modelChargeCents: 0 },
      nodeCharges,
      modelUsage: { items: [] },
      entries: entries.map((e) => ({ ref: e.ref ?? e.id, at: e.createdAt, amountCents: e.deltaCents, balanceAfterCents: e.balanceAfterCents, provider: e.provider, note: e.note })),
    };
  });

  const apiState = (user) => {
    if (!s.apiService.has(user.id)) s.apiService.set(user.id, { balanceYuan: 0, recharges: [], request: null });
    return s.apiService.get(user.id);
  };

  r.get('/api-service', ({ user, query }) => {
    const st = apiState(user);
    const report = usageReport(s, user.id, query);
    const byModel = query.get('groupBy') === 'model';
    const items = byModel
      ? [{ model: 'veyra-chat', requests: report.total.calls, prompt_tokens: report.total.input, completion_tokens: report.total.output, charge: report.total.costUsd }]
      : report.days.map((d) => ({ day: d.key, requests: d.agg.calls, prompt_tokens: d.agg.input, completion_tokens: d.agg.output, charge: d.agg.costUsd }));
    return {
      linked: true, gatewayConfigured: hub.config.gatewayConfigured !== false,
      balance: { available: st.balanceYuan, reserved: 0, ledger_balance: st.balanceYuan }, bonusYuan: 0,
      usage: { summary: { requests: report.total.calls, prompt_tokens: report.total.input, completion_tokens: report.total.output, charge: report.total.costUsd }, items, group_by: byModel ? 'model' : 'day' },
      nodes: { activeTotal: s.nodes.filter((n) => n.ownerId === user.id && n.online).length, total: s.nodes.filter((n) => n.ownerId === user.id).length },
      recharges: { total: st.recharges.length, items: st.recharges },
      ...(st.request ? { request: st.request } : {}),
    };
  });

  r.post('/api-service/request', ({ user, body = {} }) => {
    if (String(body.purpose ?? '').trim().length < 5) badRequest('请填写用途（至少 5 个字）');
    apiState(user).request = { status: 'pending', at: new Date().toISOString() };
    return null;
  });

  r.post('/api-service/topup', ({ user, body = {} }) => {
    const yuan = Number(body.amountYuan);
    if (!(yuan > 0 && yuan <= 100000) || Math.round(yuan * 100) !== yuan * 100) badRequest('金额不正确');
    if (body.provider !== undefined && body.provider !== 'any' && !PROVIDERS.includes(body.provider)) badRequest('支付方式不正确');
    if (hub.config.paymentsDisabled) fail(503, 'payment_unavailable', '支付暂不可用');
    const order = { id: s.nextId('ord'), userId: user.id, purpose: 'api_topup', amount: Math.round(yuan * 100), provider: body.provider ?? 'wechat', status: 'created', createdAt: new Date().toISOString(), paidAt: null, plan: null, period: null };
    s.orders.push(order);
    return { qrContent: 'vypay://order/' + order.id, redirectUrl: null, order: { id: order.id } };
  });
}
