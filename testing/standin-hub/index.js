import { createServer } from 'node:http';
import { createCredentialIssuer } from './credentials.js';
import { createGateway } from './gateway.js';
import { createRouter, HubHttpError, parseJsonBody, readBody, sendJson } from './http.js';
import { desktopManifest, registerAccountRoutes } from './routes/account.js';
import { registerAdminMoneyRoutes } from './routes/admin-money.js';
import { registerAdminRoutes } from './routes/admin.js';
import { registerAuthRoutes } from './routes/auth.js';
import { markOrderPaid, registerBillingRoutes } from './routes/billing.js';
import { registerDeviceRoutes } from './routes/devices.js';
import { registerFleetRoutes } from './routes/fleets.js';
import { registerJobRoutes } from './routes/jobs.js';
import { registerNotifyRoutes } from './routes/notify.js';
import { registerScheduleRoutes } from './routes/schedules.js';
import { registerWorkRoutes } from './routes/work.js';
import { serveStatic } from './static.js';
import { refuseForeignHost, refuseForeignHostUpgrade } from '../loopback-host.js';
import { createStore, ungroupedFleet, userById } from './store.js';

export { SEED_USERS } from './store.js';
export * as frames from './frames.js';
export { startNodeLink } from './node-link.js';

// A stand-in for the Hub on loopback: its REST API under /api/hub (the envelope, bearer tokens, the
// error codes), the notification event stream, gateway credentials and the gateway WebSocket, seeded
// data, and control switches for tests (here as functions, and under /__control for browser tests).
//
// `testControls: false` (the development runs of `make run` and `make web`) leaves out what only a test
// may have: the /__control routes (tokens for any user among them) and the answers to any origin's
// cross-origin requests. Those runs reach it from the page's own origin or through the local node.

const API = '/api/hub';

const DEFAULTS = {
  credentialTtlMs: 3_600_000,
  clockToleranceMs: 300_000,
  clockSkewMs: 0,
  framing: 'single', // 'coalesce' and 'split' test a client's frame splitter
  refuseAuth: false,
  dropAcks: false,
  ackDelayMs: 0,
  captchaAlways: false,
  notifyPreview: true,
  enrollmentInsufficient: false,
  nodeUrl: null,
  nodeLinks: null,
  onCommand: null,
  onStoreChange: null,
  onTerminal: null,
  stun: null,
  staticDir: null,
  testControls: true,
};

export async function startStandinHub(opts = {}) {
  // `gatewayHost`: the gateway (its WebSocket and its HTTP side) is also served on that address, a second
  // loopback host such as 127.0.0.2, and the credentials name it there, as a Hub whose gateway lives on
  // another host than its REST API does.
  // `passwords` (e-mail → password) replaces the seeded accounts' passwords; kept out of the configuration.
  // `beforeListen(store)` may put kept data in place of the seed before the first request can come.
  const { port = 0, host = '127.0.0.1', gatewayHost = null, passwords = null, beforeListen = null, ...settings } = opts;
  const timers = new Set();
  const streams = new Map(); // user id → Set of open SSE responses
  const failures = [];
  // Answers to reshape before they leave: {method, path, count, rewrite(data) → data}.
  const rewrites = [];
  const fileTickets = new Map();

  const hub = {
    store: createStore(Date.now(), { passwords }),
    config: { ...DEFAULTS, ...settings },
    credentials: createCredentialIssuer(),
    RAW: Symbol('raw'),
    requests: [],
    delayMs: 0,
    wsUrl: '',
    later(ms, fn) {
      const t = setTimeout(() => {
        timers.delete(t);
        fn();
      }, ms);
      timers.add(t);
      return t;
    },
    gatewayUrl() {
      return hub.config.gatewayUrl ?? hub.wsUrl;
    },
    openNotificationStream(userId, req, res) {
      res.writeHead(200, { 'Content-Type': 'text/event-stream; charset=utf-8', 'Cache-Control': 'no-cache', Connection: 'keep-alive' });
      res.write(': connected\n\n');
      const set = streams.get(userId) ?? streams.set(userId, new Set()).get(userId);
      set.add(res);
      const keepAlive = setInterval(() => res.write(': keep-alive\n\n'), 15_000);
      keepAlive.unref?.();
      req.on('close', () => {
        clearInterval(keepAlive);
        set.delete(res);
      });
    },
    // `type` names what the notification is about for the pages that act on it ("node_enrolled").
    pushNotification(userId, { type, title, body = null, link = null, createdAt }) {
      const n = { id: hub.store.nextId('nt'), userId, ...(type ? { type } : {}), title, body, link, createdAt: createdAt ?? new Date().toISOString(), readAt: null };
      hub.store.notifications.push(n);
      const { userId: _u, ...view } = n;
      for (const res of streams.get(userId) ?? []) res.write('data: ' + JSON.stringify(view) + '\n\n');
      return view;
    },
  };

  const router = createRouter();
  for (const register of [registerAuthRoutes, registerAccountRoutes, registerDeviceRoutes, registerFleetRoutes, registerJobRoutes, registerWorkRoutes, registerScheduleRoutes, registerNotifyRoutes, registerBillingRoutes, registerAdminRoutes, registerAdminMoneyRoutes]) {
    register(router, hub);
  }
  const gateway = createGateway(hub);
  // The device side of the gateway (/gateway/node) reports devices coming and going through this.
  hub.setNodeOnline = (nodeId, online) => gateway.setNodeOnline(nodeId, online);

  function userOf(req) {
    const m = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
    const id = m ? hub.store.tokens.get(m[1]) : undefined;
    return id ? hub.store.users.find((u) => u.id === id) ?? null : null;
  }

  function takeNext(list, method, path) {
    const i = list.findIndex((f) => (f.method === '*' || f.method === method) && (f.path === path || (f.path.endsWith('*') && path.startsWith(f.path.slice(0, -1)))));
    if (i < 0) return null;
    const f = list[i];
    if (--f.count <= 0) list.splice(i, 1);
    return f;
  }
  const takeFailure = (method, path) => takeNext(failures, method, path);

  async function handleApi(req, res, url) {
    const path = url.pathname.slice(API.length) || '/';
    const raw = await readBody(req);
    // The request log is for tests (it holds tokens and passwords): a development run keeps none.
    if (hub.config.testControls) hub.requests.push({ method: req.method, url: req.url, path: url.pathname, query: url.search, authorization: req.headers.authorization ?? null, body: raw.length ? raw.toString('utf8') : null });
    if (hub.delayMs > 0) await new Promise((r) => hub.later(hub.delayMs, r));

    const injected = takeFailure(req.method, url.pathname);
    if (injected) {
      if (injected.network) return req.socket.destroy();
      if (injected.raw !== undefined) {
        res.writeHead(injected.status ?? 200, { 'Content-Type': 'text/html; charset=utf-8' });
        return res.end(injected.raw);
      }
      return sendJson(res, injected.status ?? 500, { error: { code: injected.code ?? 'internal', message: injected.message ?? 'injected failure' } });
    }

    const found = router.match(req.method, path);
    if (!found) return sendJson(res, 404, { error: { code: 'not_found', message: '接口不存在' } });
    if (found.malformed) return sendJson(res, 400, { error: { code: 'bad_request', message: '路径编码非法' } });
    const { route, params } = found;
    const ctx = { req, res, params, query: url.searchParams, origin: `http://${req.headers.host}`, user: null, hub };
    if (route.options.auth !== false) {
      const user = userOf(req);
      if (!user) return sendJson(res, 401, { error: { code: 'unauthorized', message: '请先登录' } });
      if (user.status === 'disabled') return sendJson(res, 403, { error: { code: 'account_disabled', message: '该账号已被封禁' } });
      if (user.status === 'deleted') return sendJson(res, 403, { error: { code: 'account_deleted', message: '该账号已注销' } });
      if (route.options.admin && user.role !== 'admin') return sendJson(res, 403, { error: { code: 'forbidden', message: '需要系统管理员权限' } });
      ctx.user = user;
    }
    ctx.body = parseJsonBody(raw);
    let data = await route.handler(ctx);
    // What the caller is told was changed is kept first, where the Hub keeps its data (onStoreChange).
    if (req.method !== 'GET') hub.config.onStoreChange?.();
    if (data === hub.RAW) return;
    const reshaped = takeNext(rewrites, req.method, url.pathname);
    if (reshaped) data = reshaped.rewrite(structuredClone(data));
    sendJson(res, 200, { data: data ?? null });
  }

  async function handleGatewayHttp(req, res, url) {
    if (url.pathname === '/healthz') {
      sendJson(res, 200, hub.config.stun ? { stun: hub.config.stun } : {});
      return true;
    }
    if (url.pathname === '/f') {
      const ticket = fileTickets.get(url.searchParams.get('t') ?? '');
      if (!ticket || ticket.expires < Date.now()) {
        sendJson(res, 404, { error: { code: 'not_found', message: '票据无效或已过期' } });
        return true;
      }
      let file;
      try {
        file = { mime: ticket.mime, bytes: await ticket.bytes() };
      } catch (e) {
        sendJson(res, 502, { error: { code: 'bad_gateway', message: '节点未能提供文件：' + (e instanceof Error ? e.message : String(e)) } });
        return true;
      }
      const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? '');
      const headers = { 'Content-Type': file.mime, 'Accept-Ranges': 'bytes' };
      if (range) {
        const start = Number(range[1]);
        const end = Math.min(file.bytes.length - 1, range[2] ? Number(range[2]) : file.bytes.length - 1);
        if (start > end) {
          res.writeHead(416, { 'Content-Range': `bytes */${file.bytes.length}` });
          res.end();
          return true;
        }
        res.writeHead(206, { ...headers, 'Content-Range': `bytes ${start}-${end}/${file.bytes.length}`, 'Content-Length': end - start + 1 });
        res.end(file.bytes.subarray(start, end + 1));
      } else {
        res.writeHead(200, { ...headers, 'Content-Length': file.bytes.length });
        res.end(file.bytes);
      }
      return true;
    }
    return false;
  }

  const control = {
    reset() {
      // In place: the routes hold this object.
      for (const key of Object.keys(hub.store)) delete hub.store[key];
      Object.assign(hub.store, createStore(Date.now(), { passwords }));
      hub.requests.length = 0;
      failures.length = 0;
      rewrites.length = 0;
      hub.delayMs = 0;
      for (const key of Object.keys(hub.config)) delete hub.config[key];
      Object.assign(hub.config, DEFAULTS, settings);
      gateway.resetNotifyCursor();
      hub.scheduleClock.reset();
    },
    /** The next `count` calls of method + path (a trailing "*" matches a prefix) answer with this failure. */
    failNext({ method = '*', path, count = 1, status, code, message, raw, network }) {
      failures.push({ method, path, count, status, code, message, raw, network });
    },
    /**
     * The next `count` successful answers of method + path pass through `rewrite` (data → data), for answers
     * the Hub may give without a member the seeded data always has.
     */
    rewriteNext({ method = '*', path, count = 1, rewrite }) {
      rewrites.push({ method, path, count, rewrite });
    },
    setDelay(ms) {
      hub.delayMs = ms;
    },
    configure(patch) {
      Object.assign(hub.config, patch);
    },
    /** A bearer token for a seeded or created user, without going through sign-in. */
    tokenFor(userId) {
      const token = 'tok_test_' + hub.store.nextId('t');
      hub.store.tokens.set(token, userId);
      return token;
    },
    pushNotification: (userId, n) => hub.pushNotification(userId, n),
    /**
     * A device enrolled for an account (by user id, e-mail or phone), in the given group or the account's
     * ungrouped one, as the Hub holds it after enrolment.
     */
    addNode({ userId, account, fleetId, nodeId, label = '', online = true, platform = 'linux', projects = [], sessions = [] }) {
      const s = hub.store;
      const owner = userId ? userById(s, userId) : s.users.find((u) => account && (u.email === account || u.phone === account));
      if (!owner) throw new HubHttpError(404, 'not_found', '账号不存在');
      const fleet = fleetId ? s.fleets.find((f) => f.id === fleetId && f.ownerId === owner.id) : ungroupedFleet(s, owner.id);
      if (!fleet) throw new HubHttpError(404, 'not_found', '设备分组不存在');
      const node = {
        nodeId: nodeId ?? s.nextId('n'), fleetId: fleet.id, ownerId: owner.id, label, online, platform, version: '0.3.25',
        ip: '127.0.0.1', billingStatus: 'active', lastSeen: Date.now(), lastStartedAt: null, projects, sessions,
      };
      s.nodes.push(node);
      return { nodeId: node.nodeId, fleetId: fleet.id };
    },
    /** The schedules' clock: {speed} (Hub ms per real ms) and/or {advanceMs}; due schedules start at once. */
    scheduleClock: (opts) => hub.scheduleClock.control(opts),
    dropNotificationStreams() {
      for (const set of streams.values()) for (const res of set) res.destroy();
    },
    markOrderPaid(orderId) {
      const order = hub.store.orders.find((o) => o.id === orderId);
      if (order) markOrderPaid(hub.store, order);
      return !!order;
    },
    expireCredentials: () => hub.credentials.expireAll(),
    // `bytes` may be a function answering them (a promise is fine): the file is then read from the node when
    // the link is first opened, once, so issuing a ticket for a large file answers at once.
    registerFileTicket(ticket, { bytes, mime = 'application/octet-stream', ttlMs = 60_000 }) {
      let read = null;
      const once = () =>
        (read ??= Promise.resolve()
          .then(() => (typeof bytes === 'function' ? bytes() : bytes))
          .then((b) => Buffer.from(b))
          .catch((e) => {
            read = null; // the next open of the link tries again
            throw e;
          }));
      fileTickets.set(ticket, { bytes: once, mime, expires: Date.now() + ttlMs });
    },
    pushNodeNotify: (nodeId, n) => gateway.pushNodeNotify(nodeId, n),
    setNodeOnline: (nodeId, online) => gateway.setNodeOnline(nodeId, online),
    emitEvent: (nodeId, e) => gateway.emitEvent(nodeId, e),
    emitTerminal: (nodeId, t) => gateway.emitTerminal(nodeId, t),
    dropGatewayConnections: () => gateway.dropConnections(),
    resetNotifyCursor: () => gateway.resetNotifyCursor(),
  };

  // The same switches over HTTP, for tests that drive a browser.
  async function handleControl(req, res, url) {
    const body = parseJsonBody(await readBody(req)) ?? {};
    const name = url.pathname.slice('/__control/'.length);
    const actions = {
      reset: () => control.reset(),
      fail: () => control.failNext(body),
      delay: () => control.setDelay(Number(body.ms) || 0),
      config: () => control.configure(body),
      requests: () => hub.requests,
      token: () => ({ token: control.tokenFor(body.userId) }),
      notification: () => control.pushNotification(body.userId, body),
      'add-node': () => control.addNode(body),
      'order-paid': () => ({ found: control.markOrderPaid(body.orderId) }),
      'expire-credentials': () => control.expireCredentials(),
      'node-notify': () => ({ seq: control.pushNodeNotify(body.nodeId, body) }),
      'node-status': () => control.setNodeOnline(body.nodeId, !!body.online),
      'drop-gateway': () => control.dropGatewayConnections(),
      'drop-streams': () => control.dropNotificationStreams(),
      'schedule-clock': () => control.scheduleClock(body),
    };
    if (!actions[name]) return sendJson(res, 404, { error: { code: 'not_found', message: 'unknown control' } });
    sendJson(res, 200, { data: actions[name]() ?? null });
  }

  async function handle(req, res) {
    if (refuseForeignHost(req, res)) return;
    const origin = req.headers.origin;
    if (origin && hub.config.testControls) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Vary', 'Origin');
      res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type, Accept, Range');
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
    }
    if (req.method === 'OPTIONS') {
      res.writeHead(204);
      return res.end();
    }
    const url = new URL(req.url, 'http://stand-in');
    try {
      if (url.pathname === API || url.pathname.startsWith(API + '/')) return await handleApi(req, res, url);
      if (url.pathname.startsWith('/__control/') && hub.config.testControls) return await handleControl(req, res, url);
      if (await handleGatewayHttp(req, res, url)) return;
      if (url.pathname === '/downloads/desktop.json') return sendJson(res, 200, desktopManifest(`http://${req.headers.host}`));
      if (hub.config.staticDir && serveStatic(hub.config.staticDir, req, res, url.pathname)) return;
      sendJson(res, 404, { error: { code: 'not_found', message: '不存在' } });
    } catch (e) {
      if (res.headersSent) return res.destroy();
      if (e instanceof HubHttpError) return sendJson(res, e.status, { error: { code: e.code, message: e.message } });
      sendJson(res, 500, { error: { code: 'internal', message: e instanceof Error ? e.message : String(e) } });
    }
  }

  const makeServer = () => {
    const server = createServer((req, res) => void handle(req, res));
    // As in the stand-in node: idle connections outlive any pause of a busy client, so reuse never races a close.
    server.keepAliveTimeout = 65_000;
    server.headersTimeout = 70_000;
    server.on('upgrade', (req, socket, head) => {
      if (refuseForeignHostUpgrade(req, socket)) return;
      const path = new URL(req.url, 'http://stand-in').pathname;
      if (path === '/gateway') gateway.handleUpgrade(req, socket, head);
      else if (path === '/gateway/node') hub.jobGateway.handleUpgrade(req, socket, head);
      else socket.destroy();
    });
    return server;
  };
  const listen = (server, p, h) =>
    new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(p, h, () => resolve(server.address().port));
    });
  beforeListen?.(hub.store);
  const server = makeServer();
  const actualPort = await listen(server, port, host);
  const url = `http://${host}:${actualPort}`;
  hub.wsUrl = `ws://${host}:${actualPort}/gateway`;
  const gatewayServer = gatewayHost ? makeServer() : null;
  if (gatewayServer) {
    const gatewayPort = await listen(gatewayServer, 0, gatewayHost);
    // Kept in the settings, so a reset of the configuration keeps it too.
    settings.gatewayUrl ??= `ws://${gatewayHost}:${gatewayPort}/gateway`;
    hub.config.gatewayUrl ??= settings.gatewayUrl;
  }

  return {
    url,
    gatewayUrl: hub.config.gatewayUrl ?? hub.wsUrl,
    get store() {
      return hub.store;
    },
    get config() {
      return hub.config;
    },
    requests: hub.requests,
    gateway,
    ...control,
    async stop() {
      for (const t of timers) clearTimeout(t);
      control.dropNotificationStreams();
      gateway.close();
      hub.jobGateway.close();
      for (const s of [server, gatewayServer]) {
        if (!s) continue;
        s.closeAllConnections?.();
        await new Promise((resolve) => s.close(() => resolve()));
      }
    },
  };
}
