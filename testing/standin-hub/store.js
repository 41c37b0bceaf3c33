import { pbkdf2Sync, randomBytes, timingSafeEqual } from 'node:crypto';
import { nextCronTime } from './cron.js';
import { sumChargeCents } from './ledger.js';

// The stand-in Hub's whole state, in memory: seeded accounts (one admin), device groups, devices with
// their projects and chats, sharing, notifications, schedules, jobs, money and the admin's records.

/**
 * Seeded sign-ins. The passwords here are the test suite's own; a development run (dev.js) replaces them with
 * passwords made for its installation, since anyone who can reach its port could sign in with these.
 */
export const SEED_USERS = {
  admin: { id: 'u_admin', email: 'admin@vyagent.test', phone: '13800000000', password: 'admin-pass' },
  alice: { id: 'u_alice', email: 'alice@vyagent.test', phone: '13900000001', password: 'alice-pass' },
  bob: { id: 'u_bob', email: 'bob@vyagent.test', phone: '13900000002', password: 'bob-pass' },
};

export function hashPassword(password) {
  const salt = randomBytes(8).toString('hex');
  return salt + ':' + pbkdf2Sync(password, salt, 1000, 32, 'sha256').toString('hex');
}

export function checkPassword(stored, password) {
  if (!stored) return false;
  const [salt, hash] = stored.split(':');
  const got = pbkdf2Sync(String(password), salt, 1000, 32, 'sha256');
  return timingSafeEqual(got, Buffer.from(hash, 'hex'));
}

const DAY = 86_400_000;
const iso = (ms) => new Date(ms).toISOString();

/** `passwords` (e-mail → password) replaces the seeded accounts' passwords. */
export function createStore(now = Date.now(), { passwords = null } = {}) {
  let counter = 0;
  const store = {
    nextId(prefix) {
      counter += 1;
      return `${prefix}_${counter.toString(36)}${randomBytes(3).toString('hex')}`;
    },
    users: [],
    tokens: new Map(), // token → user id
    fleets: [],
    nodes: [],
    grants: [],
    activity: [],
    pins: new Map(),
    notifications: [],
    notifySettings: new Map(),
    smtp: new Map(),
    notifyEvents: [],
    schedules: [],
    runs: [],
    jobs: [],
    orders: [],
    walletEntries: [],
    apiService: new Map(),
    usage: [],
    codes: new Map(), // phone or email → {code, purpose, expiresAt, wrongGuesses}
    captchas: new Map(), // captcha id → text
    codeSends: new Map(), // client id → sends today
    codeLimits: new Map(), // phone, e-mail or account → its sends and failures (code-limits.js)
    audit: [],
    registerAttempts: [],
    nodeBilling: { dailyPriceCents: 100, freeNodes: 1, warnDays: [7, 3, 1] },
    nodeBillingIsDefault: true,
    communityQrs: [],
  };

  const addUser = (u) => {
    const user = {
      nickname: null, avatar: null, plan: 'free', planExpiresAt: null, role: 'user', status: 'active',
      createdAt: iso(now - 90 * DAY), walletCents: 0, ...u,
    };
    const password = passwords?.[u.email] ?? u.password;
    user.passwordHash = password ? hashPassword(password) : null;
    delete user.password;
    store.users.push(user);
    return user;
  };
  addUser({ ...SEED_USERS.admin, nickname: '管理员', role: 'admin', plan: 'team' });
  addUser({ ...SEED_USERS.alice, nickname: 'Alice', plan: 'pro', planExpiresAt: iso(now + 200 * DAY), walletCents: 5000 });
  addUser({ ...SEED_USERS.bob, nickname: 'Bob' });

  const fleet = (id, ownerId, name, ungrouped = false) =>
    store.fleets.push({ id, ownerId, name, ungrouped, createdAt: iso(now - 60 * DAY) });
  fleet('f_admin', 'u_admin', '未分组', true);
  fleet('f_alice', 'u_alice', '未分组', true);
  fleet('f_alice_lab', 'u_alice', '实验室');
  fleet('f_bob', 'u_bob', '未分组', true);

  const session = (sessionId, projectId, name, status, startedAgo, completedAgo, lastUserMessage) => ({
    sessionId, projectId, name, status,
    lastStartedAt: startedAgo == null ? null : iso(now - startedAgo),
    lastCompletedAt: completedAgo == null ? null : iso(now - completedAgo),
    lastUserMessage,
  });
  const node = (n) =>
    store.nodes.push({
      platform: 'linux', version: '0.3.25', ip: '192.168.1.10', billingStatus: 'active', online: true,
      lastSeen: now, lastStartedAt: null, projects: [], sessions: [], ...n,
    });
  node({
    nodeId: 'n_alice_desk', fleetId: 'f_alice', ownerId: 'u_alice', label: 'Alice 的台式机', lastStartedAt: iso(now - 3600_000),
    projects: [
      { id: 'p_web', name: '官网改版', workspaceRoot: '/home/alice/web' },
      { id: 'p_api', name: 'API 服务', workspaceRoot: '/home/alice/api' },
    ],
    sessions: [
      session('s_login', 'p_web', '修复登录页', 'running', 600_000, null, '请修复登录页的样式'),
      session('s_docs', 'p_web', '整理文档', 'completed', 7200_000, 7000_000, '把 README 整理一下'),
      session('s_deploy', 'p_api', '部署脚本', 'waiting_approval', 300_000, null, '写一个部署脚本'),
    ],
  });
  node({
    nodeId: 'n_alice_lab1', fleetId: 'f_alice_lab', ownerId: 'u_alice', label: '实验室一号', platform: 'darwin', ip: '10.0.0.21',
    projects: [{ id: 'p_ml', name: '模型实验', workspaceRoot: '/Users/lab/ml' }],
    sessions: [session('s_train', 'p_ml', '训练脚本', 'error', 86_400_000, 86_000_000, '跑一下训练')],
  });
  node({ nodeId: 'n_alice_lab2', fleetId: 'f_alice_lab', ownerId: 'u_alice', label: '实验室二号', online: false, lastSeen: now - 3 * DAY, platform: 'win32', ip: '10.0.0.22' });
  node({ nodeId: 'n_bob_pc', fleetId: 'f_bob', ownerId: 'u_bob', label: 'Bob 的电脑', platform: 'win32', ip: '192.168.2.5' });

  store.grants.push({
    id: 'g_lab1_bob', nodeId: 'n_alice_lab1', ownerId: 'u_alice', toUserId: 'u_bob', allowModelSpend: false,
    createdAt: iso(now - 5 * DAY), expiresAt: iso(now + 30 * DAY), status: 'active', revokedAt: null, revokedReason: null,
  });

  const notification = (userId, title, body, link, ago, read) =>
    store.notifications.push({ id: store.nextId('nt'), userId, title, body, link, createdAt: iso(now - ago), readAt: read ? iso(now - ago + 1000) : null });
  notification('u_alice', '任务已完成', '「整理文档」已完成', '/node/f_alice/n_alice_desk', 7000_000, true);
  notification('u_alice', '需要审批', '「部署脚本」等待你的批准', '/node/f_alice/n_alice_desk', 300_000, false);
  notification('u_alice', '欢迎使用', '你的账号已开通', null, 30 * DAY, false);

  // Planned by its rule as the Hub plans every schedule (weekdays 09:00 in Shanghai), not a day from the seed.
  const daily = { kind: 'cron', expr: '0 9 * * 1,2,3,4,5', tz: 'Asia/Shanghai' };
  store.schedules.push({
    id: 'sch_daily', ownerId: 'u_alice', name: '每日构建', enabled: true,
    trigger: daily,
    action: { kind: 'script', projectId: 'p_web', command: 'npm run build' },
    target: { mode: 'nodes', nodeIds: ['n_alice_desk'] },
    nextRunAt: iso(nextCronTime(daily.expr, daily.tz, now)), lastRun: null,
  });
  store.jobs.push({
    id: 'job_seed', ownerId: 'u_alice', status: 'done', title: 'npm test', spec: { kind: 'script', projectId: 'p_web', command: 'npm test' },
    nodeId: 'n_alice_desk', claimedBy: 'n_alice_desk', createdAt: iso(now - DAY), startedAt: iso(now - DAY + 1000), finishedAt: iso(now - DAY + 60_000),
    attempts: 1, exitCode: 0, priority: 0,
  });
  store.orders.push(
    { id: 'ord_paid', userId: 'u_alice', purpose: 'wallet', amount: 5000, provider: 'wechat', status: 'paid', createdAt: iso(now - 10 * DAY), paidAt: iso(now - 10 * DAY + 60_000), plan: null, period: null },
    { id: 'ord_open', userId: 'u_alice', purpose: 'api_topup', amount: 3000, provider: 'alipay', status: 'created', createdAt: iso(now - 3600_000), paidAt: null, plan: null, period: null },
  );
  store.walletEntries.push({ id: 'we_seed', userId: 'u_alice', source: 'user', deltaCents: 5000, balanceAfterCents: 5000, adminName: null, provider: 'wechat', note: null, createdAt: iso(now - 10 * DAY), ref: 'ord_paid' });
  // Per-day device charges of the statement, for the days since the third device went offline: two devices
  // active, one of them free, as the wallet's node billing counts them now.
  const billable = 2 - store.nodeBilling.freeNodes;
  store.nodeCharges = [1, 2].map((d) => ({ userId: 'u_alice', at: iso(now - d * DAY), day: iso(now - d * DAY).slice(0, 10), activeNodes: 2, billableNodes: billable, amountCents: billable * store.nodeBilling.dailyPriceCents }));
  // A week of hosted-model calls. The dollar costs are whole multiples of 5 cents, so each converts to whole
  // cents of yuan: a day's $0.55 is ¥3.96 on every page, in whichever currency it shows.
  for (let d = 0; d < 7; d++) {
    store.usage.push(
      { userId: 'u_alice', at: now - d * DAY, nodeId: 'n_alice_desk', projectId: 'p_web', calls: 12 + d, input: 12000, output: 3400, cacheRead: 800, costUsd: 0.45, unpriced: 0 },
      { userId: 'u_alice', at: now - d * DAY, nodeId: 'n_alice_lab1', projectId: 'p_ml', calls: 3, input: 5000, output: 900, cacheRead: 0, costUsd: 0.1, unpriced: 1 },
    );
  }
  // The one wallet paid for both since the top-up: its balance is what is left of it.
  const alice = userById(store, 'u_alice');
  alice.walletCents -= store.nodeCharges.reduce((n, c) => n + c.amountCents, 0) + sumChargeCents(store.usage.filter((u) => u.userId === alice.id));
  store.communityQrs.push({ id: 'qr_wechat', name: '微信交流群', dataUrl: 'data:image/png;base64,iVBORw0KGgo=', online: true, updatedAt: iso(now - DAY) });
  return store;
}

// --- lookups shared by the routes and the gateway ------------------------------------------------------

export const userById = (s, id) => s.users.find((u) => u.id === id) || null;
export const userLabel = (u) => (u ? u.nickname || u.email || u.phone || u.id : '');
export const nodeById = (s, id) => s.nodes.find((n) => n.nodeId === id) || null;

export function activeGrant(s, nodeId, userId) {
  return s.grants.find((g) => g.nodeId === nodeId && g.toUserId === userId && g.status === 'active' && (!g.expiresAt || Date.parse(g.expiresAt) > Date.now())) || null;
}

/** Own devices plus the ones shared with the user. */
export function visibleNodes(s, userId) {
  return s.nodes.filter((n) => n.ownerId === userId || activeGrant(s, n.nodeId, userId));
}

export function ungroupedFleet(s, userId) {
  let f = s.fleets.find((x) => x.ownerId === userId && x.ungrouped);
  if (!f) {
    f = { id: s.nextId('f'), ownerId: userId, name: '未分组', ungrouped: true, createdAt: new Date().toISOString() };
    s.fleets.push(f);
  }
  return f;
}

export function nodeInfo(n) {
  const running = n.sessions.filter((x) => x.status === 'running').length;
  const waiting = n.sessions.filter((x) => x.status.startsWith('waiting')).length;
  return {
    nodeId: n.nodeId, label: n.label, version: n.version, platform: n.platform,
    projects: n.projects.map((p) => ({ id: p.id, name: p.name, workspaceRoot: p.workspaceRoot })),
    sessions: n.sessions.map((x) => ({ ...x })),
    totals: { projects: n.projects.length, running, waiting },
  };
}

export function fleetNodeView(s, n) {
  const info = nodeInfo(n);
  return {
    nodeId: n.nodeId, label: n.label, online: n.online, platform: n.platform, version: n.version, ip: n.ip,
    billingStatus: n.billingStatus, lastStartedAt: n.lastStartedAt,
    projects: info.projects.map(({ id, name }) => ({ id, name })), totals: info.totals,
    sessions: n.sessions.map(({ sessionId, projectId, name, status, lastStartedAt, lastCompletedAt }) => ({ sessionId, projectId, name, status, lastStartedAt, lastCompletedAt })),
  };
}

export function addAudit(s, actor, action, detail) {
  s.audit.unshift({ ts: new Date().toISOString(), action, userId: actor?.id ?? null, userPhone: actor?.phone ?? null, userNickname: actor?.nickname ?? null, detail: detail ?? null });
}

export function addActivity(s, nodeId, actor, via, action, result, summary, extra = {}) {
  s.activity.unshift({ id: s.nextId('act'), nodeId, ts: new Date().toISOString(), actor: { label: userLabel(actor), userId: actor?.id ?? '', via }, action, result, summary, ...extra });
}
