import { randomBytes } from 'node:crypto';
import { badRequest, fail, notFound, page } from '../http.js';
import { activeGrant, addActivity, fleetNodeView, nodeById, userById, userLabel, visibleNodes, ungroupedFleet } from '../store.js';

// Device groups (fleets), devices, sharing, activity and the gateway credentials.

export function fleetsOf(s, userId) {
  ungroupedFleet(s, userId);
  return s.fleets.filter((f) => f.ownerId === userId);
}

function ownFleet(s, user, fleetId) {
  const f = s.fleets.find((x) => x.id === fleetId && x.ownerId === user.id);
  if (!f) notFound('设备分组不存在');
  return f;
}

/** The device under /fleets/{f}/nodes/{n} as the user may see it: owner, or recipient of a share. */
function reachableNode(s, user, fleetId, nodeId) {
  const n = nodeById(s, nodeId);
  if (!n || n.fleetId !== fleetId) return null;
  if (n.ownerId === user.id) return { node: n, role: 'owner', grant: null };
  const grant = activeGrant(s, nodeId, user.id);
  return grant ? { node: n, role: 'operator', grant } : null;
}

function ownNode(s, user, fleetId, nodeId) {
  const found = reachableNode(s, user, fleetId, nodeId);
  if (!found || found.role !== 'owner') notFound('设备不存在');
  return found.node;
}

function grantView(s, g) {
  const expired = g.status === 'active' && g.expiresAt && Date.parse(g.expiresAt) <= Date.now();
  return {
    id: g.id, toUser: { id: g.toUserId, label: userLabel(userById(s, g.toUserId)) }, allowModelSpend: g.allowModelSpend,
    createdAt: g.createdAt, expiresAt: g.expiresAt, status: expired ? 'expired' : g.status, revokedAt: g.revokedAt, revokedReason: g.revokedReason,
  };
}

export function registerFleetRoutes(r, hub) {
  const s = hub.store;

  r.get('/fleets', ({ user }) =>
    fleetsOf(s, user.id).map((f) => ({ id: f.id, name: f.name, ungrouped: f.ungrouped, nodeCount: s.nodes.filter((n) => n.fleetId === f.id).length })),
  );

  r.post('/fleets', ({ user, body = {} }) => {
    const name = String(body.name ?? '').trim();
    if (!name) badRequest('分组名称不能为空');
    const limit = user.plan === 'free' ? 3 : 50;
    if (fleetsOf(s, user.id).length >= limit) fail(402, 'plan_limit', '分组数量已达套餐上限');
    const f = { id: s.nextId('f'), ownerId: user.id, name, ungrouped: false, createdAt: new Date().toISOString() };
    s.fleets.push(f);
    return { id: f.id, name: f.name, ungrouped: false, nodeCount: 0 };
  });

  r.patch('/fleets/:f', ({ user, params, body = {} }) => {
    const f = ownFleet(s, user, params.f);
    const name = String(body.name ?? '').trim();
    if (!name) badRequest('分组名称不能为空');
    f.name = name;
    return { id: f.id, name: f.name };
  });

  r.delete('/fleets/:f', ({ user, params }) => {
    const f = ownFleet(s, user, params.f);
    if (f.ungrouped) badRequest('不能删除默认分组');
    const target = ungroupedFleet(s, user.id);
    for (const n of s.nodes) if (n.fleetId === f.id) n.fleetId = target.id;
    s.fleets.splice(s.fleets.indexOf(f), 1);
    return null;
  });

  r.get('/fleets/:f/pairing', ({ user, params, origin }) => {
    const f = ownFleet(s, user, params.f);
    f.pairing ||= { fleetToken: 'ft_' + randomBytes(12).toString('hex'), fleetSecret: 'fs_' + randomBytes(16).toString('hex') };
    return { gatewayUrl: hub.gatewayUrl(origin), ...f.pairing };
  });

  r.post('/fleets/:f/enrollment', ({ user, params }) => {
    ownFleet(s, user, params.f);
    if (hub.config.enrollmentInsufficient || (user.walletCents ?? 0) < 0) fail(402, 'insufficient', '余额不足');
    return { code: 'EN' + randomBytes(4).toString('hex').toUpperCase(), expiresAt: new Date(Date.now() + 15 * 60_000).toISOString() };
  });

  r.get('/fleets/:f/nodes', ({ user, params }) => {
    const f = ownFleet(s, user, params.f);
    return s.nodes.filter((n) => n.fleetId === f.id).map((n) => fleetNodeView(s, n));
  });

  r.get('/fleets/:f/nodes/:n', ({ user, params }) => {
    const found = reachableNode(s, user, params.f, params.n);
    if (!found) return null;
    const { node, role, grant } = found;
    const fleet = s.fleets.find((f) => f.id === node.fleetId);
    const owner = userById(s, node.ownerId);
    return {
      ...fleetNodeView(s, node),
      fleetName: fleet?.name ?? '',
      access: { role, ownerId: node.ownerId, ownerLabel: userLabel(owner), expiresAt: grant?.expiresAt ?? null },
    };
  });

  r.patch('/fleets/:f/nodes/:n', ({ user, params, body = {} }) => {
    const node = ownNode(s, user, params.f, params.n);
    if ('label' in body) {
      const label = String(body.label ?? '').trim();
      if (!label) badRequest('设备名称不能为空');
      node.label = label;
      addActivity(s, node.nodeId, user, 'owner', 'rename_node', 'ok', '改名为 ' + label);
    }
    if ('fleetId' in body) {
      node.fleetId = ownFleet(s, user, String(body.fleetId)).id;
      addActivity(s, node.nodeId, user, 'owner', 'move_node', 'ok', '移动分组');
    }
    return fleetNodeView(s, node);
  });

  r.delete('/fleets/:f/nodes/:n', ({ user, params }) => {
    const node = ownNode(s, user, params.f, params.n);
    s.nodes.splice(s.nodes.indexOf(node), 1);
    s.grants = s.grants.filter((g) => g.nodeId !== node.nodeId);
    return null;
  });

  r.get('/fleets/:f/nodes/:n/grants', ({ user, params }) => {
    const node = ownNode(s, user, params.f, params.n);
    return s.grants.filter((g) => g.nodeId === node.nodeId).map((g) => grantView(s, g));
  });

  r.post('/fleets/:f/nodes/:n/grants', ({ user, params, body = {} }) => {
    const node = ownNode(s, user, params.f, params.n);
    const account = String(body.account ?? '').trim().toLowerCase();
    const to = s.users.find((u) => u.email === account || u.phone === account);
    if (!to) fail(404, account.includes('@') ? 'email_not_found' : 'phone_not_found', '账号未注册');
    if (to.id === user.id) badRequest('不能分享给自己');
    if (body.expiresAt != null && !Number.isFinite(Date.parse(body.expiresAt))) badRequest('过期时间格式不正确');
    for (const g of s.grants) if (g.nodeId === node.nodeId && g.toUserId === to.id && g.status === 'active') g.status = 'revoked';
    const g = {
      id: s.nextId('g'), nodeId: node.nodeId, ownerId: user.id, toUserId: to.id, allowModelSpend: !!body.allowModelSpend,
      createdAt: new Date().toISOString(), expiresAt: body.expiresAt ?? null, status: 'active', revokedAt: null, revokedReason: null,
    };
    s.grants.push(g);
    addActivity(s, node.nodeId, user, 'owner', 'grant_create', 'ok', '分享给 ' + userLabel(to));
    return grantView(s, g);
  });

  r.delete('/fleets/:f/nodes/:n/grants/:g', ({ user, params }) => {
    const node = ownNode(s, user, params.f, params.n);
    const g = s.grants.find((x) => x.id === params.g && x.nodeId === node.nodeId);
    if (!g) notFound('分享不存在');
    g.status = 'revoked';
    g.revokedAt = new Date().toISOString();
    g.revokedReason = 'owner';
    addActivity(s, node.nodeId, user, 'owner', 'grant_revoke', 'ok', '撤销分享');
    return null;
  });

  r.post('/fleets/:f/nodes/:n/terminal-credential', ({ user, params, body = {}, origin }) => {
    const found = reachableNode(s, user, params.f, params.n);
    if (!found) notFound('设备不存在');
    if (found.node.billingStatus === 'suspended') fail(402, 'node_billing_suspended', '设备已因余额不足暂停');
    const cred = hub.credentials.issue({ userId: user.id, scope: [found.node.nodeId], ttlMs: hub.config.credentialTtlMs, kind: 'terminal:' + String(body.client ?? 'web') });
    return { url: hub.gatewayUrl(origin), ...cred };
  });

  r.get('/realtime-credential', ({ user, origin }) => {
    const nodes = visibleNodes(s, user.id);
    const fleets = fleetsOf(s, user.id).map((f) => ({ id: f.id, nodes: s.nodes.filter((n) => n.fleetId === f.id).map((n) => n.nodeId) }));
    for (const n of nodes) {
      if (n.ownerId === user.id) continue;
      const entry = fleets.find((f) => f.id === n.fleetId) ?? (fleets.push({ id: n.fleetId, nodes: [] }), fleets[fleets.length - 1]);
      entry.nodes.push(n.nodeId);
    }
    if (nodes.length === 0) return { url: hub.gatewayUrl(origin), credential: null, fleets };
    const cred = hub.credentials.issue({ userId: user.id, scope: nodes.map((n) => n.nodeId), ttlMs: hub.config.credentialTtlMs, kind: 'realtime' });
    return { url: hub.gatewayUrl(origin), credential: cred, fleets };
  });

  r.get('/nodes/:n', ({ user, params }) => {
    const n = visibleNodes(s, user.id).find((x) => x.nodeId === params.n);
    return n ? fleetNodeView(s, n) : null;
  });

  r.get('/nodes/:n/activity', ({ user, params, query }) => {
    const n = nodeById(s, params.n);
    if (!n || n.ownerId !== user.id) notFound('设备不存在');
    return page(s.activity.filter((a) => a.nodeId === n.nodeId), query, 50, 200);
  });

  r.get('/shared/nodes', ({ user }) =>
    s.grants
      .filter((g) => g.toUserId === user.id && activeGrant(s, g.nodeId, user.id) === g)
      .map((g) => {
        const n = nodeById(s, g.nodeId);
        const fleet = s.fleets.find((f) => f.id === n.fleetId);
        return { ...fleetNodeView(s, n), fleetId: n.fleetId, fleetName: fleet?.name ?? '', ownerLabel: userLabel(userById(s, n.ownerId)), grantId: g.id, expiresAt: g.expiresAt, allowModelSpend: g.allowModelSpend };
      }),
  );

  r.get('/shared/outgoing', ({ user }) =>
    s.grants
      .filter((g) => g.ownerId === user.id && g.status !== 'revoked')
      .map((g) => {
        const v = grantView(s, g);
        return { nodeId: g.nodeId, grantId: g.id, toUser: { label: v.toUser.label }, createdAt: g.createdAt, expiresAt: g.expiresAt, status: v.status };
      }),
  );

  r.post('/shared/nodes/:n/leave', ({ user, params }) => {
    const g = activeGrant(s, params.n, user.id);
    if (!g) notFound('没有该设备的分享');
    g.status = 'revoked';
    g.revokedAt = new Date().toISOString();
    g.revokedReason = 'self';
    addActivity(s, g.nodeId, user, 'operator', 'grant_leave', 'ok', '退出分享');
    return null;
  });
}

