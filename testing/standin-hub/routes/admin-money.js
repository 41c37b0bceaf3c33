import { badRequest, fail, notFound } from '../http.js';
import { chargesBy, HOSTED_MODEL, sumChargeCents, usageDay } from '../ledger.js';
import { addAudit, userById, userLabel } from '../store.js';
import { walletView } from './billing.js';

// The administrator's money operations: wallets, top-ups and refunds, node pricing, the finance report and
// the site's QR codes. Every route here needs the admin role (checked by the dispatcher).

const dayOf = (iso) => String(iso).slice(0, 10);
const inRange = (iso, from, to) => (!from || dayOf(iso) >= from) && (!to || dayOf(iso) <= to);

function adjustWallet(s, admin, user, deltaCents, note, source = 'admin') {
  user.walletCents = (user.walletCents ?? 0) + deltaCents;
  const entry = { id: s.nextId('we'), userId: user.id, source, deltaCents, balanceAfterCents: user.walletCents, adminName: userLabel(admin), provider: null, note, createdAt: new Date().toISOString(), ref: null };
  s.walletEntries.push(entry);
  return entry;
}

function billingReport(s, from, to) {
  const entries = s.walletEntries.filter((e) => inRange(e.createdAt, from, to));
  const orders = s.orders.filter((o) => inRange(o.createdAt, from, to));
  const sum = (xs, f) => xs.reduce((n, x) => n + f(x), 0);
  const paid = (purpose) => orders.filter((o) => o.purpose === purpose && o.status === 'paid');
  const adminTopups = entries.filter((e) => e.source === 'admin' && e.deltaCents > 0);
  const refunds = entries.filter((e) => e.source === 'refund');
  const topupCents = sum(entries.filter((e) => e.source === 'user'), (e) => e.deltaCents);
  const seats = (s.nodeCharges ?? []).filter((c) => inRange(c.at, from, to));
  const days = [...new Set([...entries.map((e) => dayOf(e.createdAt)), ...orders.map((o) => dayOf(o.createdAt)), ...seats.map((c) => c.day)])].sort();
  // Node billing as each account's wallet counts it now; administrators pay no node fees.
  const billed = s.users.filter((u) => u.role !== 'admin' && u.status === 'active').map((u) => walletView(s, u).nodeBilling);
  const billableNodes = sum(billed, (b) => b.activeNodes);
  return {
    wallet: {
      topupCents, adminTopupCents: sum(adminTopups, (e) => e.deltaCents), refundCents: -sum(refunds, (e) => e.deltaCents), seatCents: sum(seats, (c) => c.amountCents),
      adjustCents: sum(entries.filter((e) => e.source === 'admin' && e.deltaCents < 0), (e) => e.deltaCents),
      netCents: sum(entries, (e) => e.deltaCents), closingBalanceCents: sum(s.users, (u) => u.walletCents ?? 0),
    },
    orders: {
      walletTopup: { count: paid('wallet').length, cents: sum(paid('wallet'), (o) => o.amount) },
      apiTopup: { count: paid('api_topup').length, cents: sum(paid('api_topup'), (o) => o.amount) },
      plan: { count: paid('plan').length, cents: sum(paid('plan'), (o) => o.amount) },
      refundedCount: orders.filter((o) => o.status === 'refunded').length,
      refundedCents: sum(orders.filter((o) => o.status === 'refunded'), (o) => o.amount),
    },
    adminTopups: {
      count: adminTopups.length, cents: sum(adminTopups, (e) => e.deltaCents),
      items: adminTopups.map((e) => ({ ts: e.createdAt, adminName: e.adminName, adminId: null, targetUserId: e.userId, targetName: userLabel(userById(s, e.userId)), deltaCents: e.deltaCents, reason: e.note, ref: e.id })),
    },
    nodeBilling: {
      activeBillableNodes: billableNodes, mrrCents: billableNodes * s.nodeBilling.dailyPriceCents * 30,
      billedUsers: billed.filter((b) => b.activeNodes > 0).length, suspendedUsers: billed.filter((b) => b.suspendedNodes > 0).length,
    },
    users: { total: s.users.length, paidInRange: new Set(orders.filter((o) => o.status === 'paid').map((o) => o.userId)).size },
    series: days.map((day) => {
      const de = entries.filter((e) => dayOf(e.createdAt) === day);
      return {
        day, topupCents: sum(de.filter((e) => e.source === 'user'), (e) => e.deltaCents), adminTopupCents: sum(de.filter((e) => e.source === 'admin' && e.deltaCents > 0), (e) => e.deltaCents),
        seatCents: sum(seats.filter((c) => c.day === day), (c) => c.amountCents), refundCents: -sum(de.filter((e) => e.source === 'refund'), (e) => e.deltaCents), orderCount: orders.filter((o) => dayOf(o.createdAt) === day).length,
        netCents: sum(de, (e) => e.deltaCents),
      };
    }),
    orderItems: orders.map((o) => ({ id: o.id, createdAt: o.createdAt, userId: o.userId, userName: userLabel(userById(s, o.userId)), purpose: o.purpose, amountCents: o.amount, provider: o.provider, status: o.status })),
  };
}

// A text cell a spreadsheet would read as a formula (a nickname such as "=HYPERLINK(...)") gets a leading
// apostrophe; numbers stay numbers, negative ones included. Quotes, commas and line breaks of either kind
// keep a cell whole.
export const csvCell = (v) => {
  let t = v == null ? '' : String(v);
  if (typeof v !== 'number' && /^[=+\-@\t\r]/.test(t)) t = "'" + t;
  return /[",\r\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
};

export function registerAdminMoneyRoutes(r, hub) {
  const s = hub.store;
  const admin = { admin: true };
  const target = (id) => userById(s, id) ?? notFound('用户不存在');

  r.post('/admin/users/:u/wallet', ({ user, params, body = {} }) => {
    const u = target(params.u);
    const delta = Number(body.deltaYuan);
    // An amount below half a cent would move nothing while the page reports it done.
    const cents = Number.isFinite(delta) ? Math.round(delta * 100) : 0;
    if (cents === 0) badRequest('金额不正确');
    adjustWallet(s, user, u, cents, String(body.note ?? ''));
    addAudit(s, user, 'admin_wallet_adjusted', { userId: u.id, deltaYuan: delta });
    return { balanceCents: u.walletCents };
  }, admin);

  r.post('/admin/users/:u/refund', ({ user, params, body = {} }) => {
    const u = target(params.u);
    const yuan = Number(body.amountYuan);
    if (!(yuan > 0)) badRequest('退款金额必须大于 0');
    if (!String(body.reason ?? '').trim()) badRequest('请填写退款原因');
    const cents = Math.round(yuan * 100);
    if (cents === 0) badRequest('退款金额必须大于 0');
    // A refund tied to an order must name a paid order of this user: another user's order, or one refunded
    // already, would pay out twice.
    let order = null;
    if (body.orderId) {
      order = s.orders.find((x) => x.id === body.orderId);
      if (!order || order.userId !== u.id) notFound('订单不存在');
      if (order.status === 'refunded') fail(409, 'already_refunded', '该订单已退款');
      if (order.status !== 'paid') fail(400, 'not_paid', '该订单未支付，无法退款');
    }
    if (cents > (u.walletCents ?? 0)) fail(400, 'insufficient', '余额不足以退款');
    adjustWallet(s, user, u, -cents, String(body.reason), 'refund');
    if (order) order.status = 'refunded';
    addAudit(s, user, 'admin_wallet_refunded', { userId: u.id, amountYuan: yuan });
    return { amountCents: cents, balanceCents: u.walletCents };
  }, admin);

  r.get('/admin/wallets', ({ query }) => {
    const u = target(query.get('userId') ?? '');
    // Without a period the ledger answers the last 30 days, and says which.
    const from = query.get('from') || dayOf(new Date(Date.now() - 30 * 86_400_000).toISOString());
    const to = query.get('to') || dayOf(new Date().toISOString());
    const usage = s.usage.filter((x) => x.userId === u.id && inRange(new Date(x.at).toISOString(), from, to));
    // The ledger sums a day's (or a model's) calls into one row, as the statement does.
    const groupBy = query.get('groupBy') === 'model' ? 'model' : 'day';
    const byModel = groupBy === 'model';
    return {
      linked: true, balanceCents: u.walletCents ?? 0, reservedCents: 0,
      usage: {
        groupBy, from, to,
        items: chargesBy(usage, byModel ? () => HOSTED_MODEL : usageDay).map(({ key, ...g }) => (byModel ? { model: key, ...g } : { day: key, ...g })),
        summary: { chargeCents: sumChargeCents(usage) },
      },
      entries: s.walletEntries.filter((e) => e.userId === u.id).map(({ id, source, deltaCents, balanceAfterCents, adminName, provider, note, createdAt }) => ({ id, source, deltaCents, balanceAfterCents, adminName, provider, note, createdAt })),
    };
  }, admin);

  const billingExamples = () => [1, 3, 10].map((totalNodes) => {
    const billableNodes = Math.max(0, totalNodes - s.nodeBilling.freeNodes);
    const dailyYuan = (billableNodes * s.nodeBilling.dailyPriceCents) / 100;
    return { totalNodes, billableNodes, dailyYuan, monthlyYuan: Math.round(dailyYuan * 30 * 100) / 100 };
  });
  r.get('/admin/node-billing', () => ({ pricing: s.nodeBilling, isDefault: s.nodeBillingIsDefault, examples: billingExamples() }), admin);
  r.put('/admin/node-billing', ({ user, body = {} }) => {
    const { dailyPriceCents, freeNodes, warnDays } = body;
    const wholeAtLeast0 = (v) => Number.isInteger(v) && v >= 0;
    if (!wholeAtLeast0(dailyPriceCents) || !wholeAtLeast0(freeNodes) || !Array.isArray(warnDays) || !warnDays.every((d) => Number.isInteger(d) && d > 0)) badRequest('计费参数不正确');
    s.nodeBilling = { dailyPriceCents, freeNodes, warnDays };
    s.nodeBillingIsDefault = false;
    addAudit(s, user, 'admin_node_billing_updated', s.nodeBilling);
    return { pricing: s.nodeBilling };
  }, admin);

  r.get('/admin/reports/billing', ({ query }) => billingReport(s, query.get('from'), query.get('to')), admin);

  // The export is the period's ledger: every wallet movement and every order, then the report's wallet totals,
  // so that a reconciliation can be checked line by line against the sums.
  r.get('/admin/reports/billing/export', ({ query, res }) => {
    const from = query.get('from');
    const to = query.get('to');
    const report = billingReport(s, from, to);
    const row = (...cells) => cells.map(csvCell).join(',');
    const lines = [row('kind', 'id', 'time', 'userId', 'userName', 'type', 'amountCents', 'balanceAfterCents', 'provider', 'status', 'note')];
    for (const e of s.walletEntries.filter((x) => inRange(x.createdAt, from, to))) {
      lines.push(row('wallet', e.id, e.createdAt, e.userId, userLabel(userById(s, e.userId)), e.source, e.deltaCents, e.balanceAfterCents, e.provider, '', e.note));
    }
    for (const o of report.orderItems) lines.push(row('order', o.id, o.createdAt, o.userId, o.userName, o.purpose, o.amountCents, '', o.provider, o.status, ''));
    for (const [key, cents] of Object.entries(report.wallet)) lines.push(row('total', key, '', '', '', '', cents, '', '', '', ''));
    res.writeHead(200, { 'Content-Type': 'text/csv; charset=utf-8' });
    res.end(lines.join('\n') + '\n');
    return hub.RAW;
  }, admin);

  r.get('/admin/community/qrs', () => ({ items: s.communityQrs }), admin);
  const checkQr = (q) => {
    if (q.dataUrl !== undefined && !/^data:image\/(png|jpeg|webp|gif);base64,/.test(String(q.dataUrl))) badRequest('图片格式不正确');
    if (q.dataUrl !== undefined && String(q.dataUrl).length > 1.4 * 1024 * 1024) badRequest('图片过大');
  };
  r.post('/admin/community/qrs', ({ body = {} }) => {
    if (!String(body.name ?? '').trim() || !body.dataUrl) badRequest('名称和图片不能为空');
    checkQr(body);
    const id = body.id && /^[A-Za-z0-9_-]{1,64}$/.test(body.id) ? body.id : s.nextId('qr');
    const item = { id, name: String(body.name), dataUrl: body.dataUrl, online: body.online !== false, updatedAt: new Date().toISOString() };
    s.communityQrs = s.communityQrs.filter((q) => q.id !== id).concat(item);
    return { item };
  }, admin);
  r.put('/admin/community/qrs/:q', ({ params, body = {} }) => {
    const item = s.communityQrs.find((q) => q.id === params.q) ?? notFound('二维码不存在');
    checkQr(body);
    for (const k of ['name', 'dataUrl', 'online']) if (k in body) item[k] = body[k];
    item.updatedAt = new Date().toISOString();
    return { item };
  }, admin);
  r.delete('/admin/community/qrs/:q', ({ params }) => {
    const before = s.communityQrs.length;
    s.communityQrs = s.communityQrs.filter((q) => q.id !== params.q);
    if (s.communityQrs.length === before) notFound('二维码不存在');
    return null;
  }, admin);
}
