import { badRequest, fail, notFound, page } from '../http.js';
import { addAudit, hashPassword, ungroupedFleet, userById } from '../store.js';
import { markOrderPaid } from './billing.js';

// The administrator's console. Every route here needs the admin role (checked by the dispatcher), and
// every change is written to the audit log under an action name the console's filter can match.

const PLANS = ['free', 'pro', 'team'];

const dayOf = (iso) => String(iso).slice(0, 10);
const inRange = (iso, from, to) => (!from || dayOf(iso) >= from) && (!to || dayOf(iso) <= to);

function userRow(s, u, withUsage) {
  const nodes = s.nodes.filter((n) => n.ownerId === u.id);
  const orders = s.orders.filter((o) => o.userId === u.id);
  const cost = (rows) => Math.round(rows.reduce((n, r) => n + r.costUsd, 0) * 1e6) / 1e6;
  const usage = s.usage.filter((r) => r.userId === u.id);
  const today = new Date().toISOString().slice(0, 10);
  return {
    id: u.id, nickname: u.nickname, email: u.email, phone: u.phone, plan: u.plan, planExpiresAt: u.planExpiresAt, role: u.role,
    status: u.status, nodeCount: nodes.length, onlineCount: nodes.filter((n) => n.online).length, ordersCount: orders.length,
    paidCents: orders.filter((o) => o.status === 'paid').reduce((n, o) => n + o.amount, 0), createdAt: u.createdAt,
    ...(withUsage ? { usage: { costUsd: cost(usage) }, usageToday: { costUsd: cost(usage.filter((r) => dayOf(new Date(r.at).toISOString()) === today)) } } : {}),
  };
}

function orderView(s, o) {
  const u = userById(s, o.userId);
  return { id: o.id, userId: o.userId, user: { email: u?.email ?? null, phone: u?.phone ?? null }, plan: o.plan, period: o.period, amount: o.amount, provider: o.provider, status: o.status, createdAt: o.createdAt, paidAt: o.paidAt };
}

export function registerAdminRoutes(r, hub) {
  const s = hub.store;
  const admin = { admin: true };
  const target = (id) => userById(s, id) ?? notFound('用户不存在');
  const activeAdmins = () => s.users.filter((u) => u.role === 'admin' && u.status === 'active');
  // A reset password ends every session the account holds. A blocked account keeps its sessions while blocked,
  // so that each call says why it is refused (account_disabled / account_deleted), and loses them on restore:
  // sessions from before the block never come back.
  const signOut = (u) => {
    for (const [t, id] of s.tokens) if (id === u.id) s.tokens.delete(t);
  };

  r.get('/admin/overview', () => {
    const weekAgo = Date.now() - 7 * 86_400_000;
    const paid = s.orders.filter((o) => o.status === 'paid');
    const byProvider = [...new Set(paid.map((o) => o.provider))].map((provider) => ({ provider, amount: paid.filter((o) => o.provider === provider).reduce((n, o) => n + o.amount, 0), count: paid.filter((o) => o.provider === provider).length }));
    const usage = s.usage.reduce((a, r) => ({ calls: a.calls + r.calls, input: a.input + r.input, output: a.output + r.output, costUsd: Math.round((a.costUsd + r.costUsd) * 1e6) / 1e6 }), { calls: 0, input: 0, output: 0, costUsd: 0 });
    return {
      users: { total: s.users.length, newLast7d: s.users.filter((u) => Date.parse(u.createdAt) >= weekAgo).length, disabled: s.users.filter((u) => u.status === 'disabled').length, deleted: s.users.filter((u) => u.status === 'deleted').length },
      nodes: { online: s.nodes.filter((n) => n.online).length, total: s.nodes.length },
      orders: { total: s.orders.length, revenue30dCents: paid.filter((o) => Date.parse(o.paidAt) >= Date.now() - 30 * 86_400_000).reduce((n, o) => n + o.amount, 0), revenueCents: paid.reduce((n, o) => n + o.amount, 0), byProvider },
      usage,
    };
  }, admin);

  r.get('/admin/users', ({ query }) => {
    const q = (query.get('q') ?? '').trim().toLowerCase();
    const rows = s.users.filter((u) =>
      (!q || [u.id, u.email, u.phone, u.nickname].some((t) => t && t.toLowerCase().includes(q))) &&
      ['status', 'role', 'plan'].every((k) => !query.get(k) || u[k] === query.get(k)));
    const { items, total } = page(rows, query, 50, 200);
    return { items: items.map((u) => userRow(s, u, query.get('withUsage') === '1')), total };
  }, admin);

  r.get('/admin/users/:u', ({ params }) => {
    const u = target(params.u);
    const cost = s.usage.filter((x) => x.userId === u.id).reduce((a, x) => ({ calls: a.calls + x.calls, input: a.input + x.input, output: a.output + x.output, costUsd: Math.round((a.costUsd + x.costUsd) * 1e6) / 1e6 }), { calls: 0, input: 0, output: 0, costUsd: 0 });
    return {
      summary: userRow(s, u, true),
      subscription: u.plan === 'free' ? null : { plan: u.plan, period: 'yearly', amount: 0, channel: 'admin' },
      usage: { total: cost },
      fleets: s.fleets.filter((f) => f.ownerId === u.id).map((f) => ({ id: f.id, name: f.name, nodeCount: s.nodes.filter((n) => n.fleetId === f.id).length, createdAt: f.createdAt, ungrouped: f.ungrouped })),
      nodes: s.nodes.filter((n) => n.ownerId === u.id).map((n) => ({ nodeId: n.nodeId, label: n.label, state: { online: n.online, platform: n.platform, lastSeen: n.lastSeen } })),
      orders: s.orders.filter((o) => o.userId === u.id).map(({ id, plan, period, amount, provider, status, createdAt, paidAt }) => ({ id, plan, period, amount, provider, status, createdAt, paidAt })),
    };
  }, admin);

  r.patch('/admin/users/:u', ({ user, params, body = {} }) => {
    const u = target(params.u);
    const plan = 'plan' in body ? body.plan ?? 'free' : u.plan;
    if (!PLANS.includes(plan)) badRequest('套餐不正确');
    const expires = 'planExpiresAt' in body ? body.planExpiresAt : u.planExpiresAt;
    if (expires != null && (typeof expires !== 'string' || Number.isNaN(Date.parse(expires)))) badRequest('到期时间不正确');
    u.plan = plan;
    // A free plan never expires.
    u.planExpiresAt = plan === 'free' ? null : expires ?? null;
    addAudit(s, user, 'admin_user_updated', { userId: u.id, plan: u.plan, planExpiresAt: u.planExpiresAt });
    return userRow(s, u, false);
  }, admin);

  const setStatus = (status, action) => ({ user, params }) => {
    const u = target(params.u);
    if (status !== 'active' && u.role === 'admin' && u.status === 'active' && activeAdmins().length <= 1) fail(409, 'last_admin', '不能移除最后一个有效管理员');
    if (status === 'active' && u.status !== 'active') signOut(u);
    u.status = status;
    addAudit(s, user, action, { userId: u.id });
    return null;
  };
  r.post('/admin/users/:u/disable', setStatus('disabled', 'admin_user_disabled'), admin);
  r.post('/admin/users/:u/enable', setStatus('active', 'admin_user_enabled'), admin);
  r.delete('/admin/users/:u', setStatus('deleted', 'admin_user_deleted'), admin);

  r.patch('/admin/users/:u/role', ({ user, params, body = {} }) => {
    const u = target(params.u);
    if (!['admin', 'user'].includes(body.role)) badRequest('角色不正确');
    if (body.role === 'user' && u.role === 'admin' && activeAdmins().length <= 1) fail(409, 'last_admin', '不能移除最后一个有效管理员');
    u.role = body.role;
    addAudit(s, user, 'admin_user_role', { userId: u.id, role: u.role });
    return null;
  }, admin);

  r.post('/admin/users/:u/password', ({ user, params, body = {} }) => {
    const u = target(params.u);
    if (String(body.newPassword ?? '').length < 6) badRequest('密码至少 6 位');
    u.passwordHash = hashPassword(String(body.newPassword));
    signOut(u);
    addAudit(s, user, 'admin_user_password_reset', { userId: u.id });
    return null;
  }, admin);

  r.post('/admin/users/:u/notify', ({ user, params, body = {} }) => {
    const u = target(params.u);
    if (!String(body.title ?? '').trim()) badRequest('标题不能为空');
    hub.pushNotification(u.id, { title: String(body.title), body: body.body ?? null, link: null });
    addAudit(s, user, 'admin_user_notified', { userId: u.id, title: String(body.title) });
    return null;
  }, admin);

  r.delete('/admin/fleets/:f', ({ user, params }) => {
    const f = s.fleets.find((x) => x.id === params.f) ?? notFound('设备分组不存在');
    if (f.ungrouped) badRequest('不能删除“未分组”');
    // The group goes; its devices stay with their owner, in the owner's ungrouped group.
    const home = ungroupedFleet(s, f.ownerId);
    for (const n of s.nodes) if (n.fleetId === f.id) n.fleetId = home.id;
    s.fleets.splice(s.fleets.indexOf(f), 1);
    addAudit(s, user, 'admin_fleet_deleted', { fleetId: f.id, ownerId: f.ownerId });
    return null;
  }, admin);

  r.delete('/admin/nodes/:n', ({ user, params }) => {
    const i = s.nodes.findIndex((n) => n.nodeId === params.n);
    if (i < 0) notFound('设备不存在');
    s.nodes.splice(i, 1);
    addAudit(s, user, 'admin_node_deleted', { nodeId: params.n });
    return null;
  }, admin);

  r.get('/admin/orders', ({ query }) => {
    const q = (query.get('q') ?? '').trim().toLowerCase();
    const rows = s.orders
      .filter((o) => (!query.get('status') || o.status === query.get('status')) && (!query.get('provider') || o.provider === query.get('provider')) && inRange(o.createdAt, query.get('from'), query.get('to')))
      .map((o) => orderView(s, o))
      .filter((o) => !q || [o.id, o.userId, o.user.email, o.user.phone].some((t) => t && t.toLowerCase().includes(q)));
    return page(rows, query, 50, 200);
  }, admin);

  r.post('/admin/orders/:o/mark', ({ user, params, body = {} }) => {
    const o = s.orders.find((x) => x.id === params.o) ?? notFound('订单不存在');
    if (body.status === 'paid') markOrderPaid(s, o);
    else if (body.status === 'refunded') o.status = 'refunded';
    else badRequest('状态不正确');
    addAudit(s, user, 'admin_order_marked', { orderId: o.id, status: body.status });
    return orderView(s, o);
  }, admin);

  r.get('/admin/audit', ({ query }) => {
    const rows = s.audit.filter((e) => (!query.get('userId') || e.userId === query.get('userId')) && (!query.get('action') || e.action.includes(query.get('action'))));
    const { items, total } = page(rows, query, 50, 200);
    return { entries: items, total };
  }, admin);

  r.get('/admin/register-attempts', ({ query }) => {
    const q = (query.get('q') ?? '').trim().toLowerCase();
    const success = query.get('success');
    const rows = s.registerAttempts.filter((e) => (!q || [e.email, e.phone, e.nickname, e.ip].some((t) => t && t.toLowerCase().includes(q))) && (success === null || success === '' || e.success === (success === '1')));
    const { items, total } = page(rows, query, 50, 200);
    return { entries: items, total };
  }, admin);
}
