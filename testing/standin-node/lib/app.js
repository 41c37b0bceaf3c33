// The HTTP server of the stand-in node: CORS, the bearer check, health, the file
// tickets, the Hub proxy, fault injection, and the routes of lib/routes/.

import crypto from 'node:crypto';
import http from 'node:http';
import path from 'node:path';
import { HttpError, readJson, sendData, sendError, sendJson, sleep } from './http-kit.js';
import { Router } from './router.js';
import { SseChannel } from './sse.js';
import { Store } from './store.js';
import { Agent } from './agent.js';
import { createFileEvents } from './file-events.js';
import { watchFolders } from './folder-watch.js';
import { seedDefault } from './seed.js';
import { forgetNodeSettings, loadNodeSettings } from './settings-files.js';
import { forgetChats, keepChats, loadChats } from './chat-files.js';
import { hubProxy, isAppOrigin } from './hub-proxy.js';
import { refuseForeignHost } from '../../loopback-host.js';
import { ShellManager, registerShellRoutes } from './routes/shell.js';
import { registerNodeRoutes, initialNodeState, resumeFleetLink } from './routes/node.js';
import { gateEngineRestarts, registerEngineRoutes } from './routes/engine.js';
import { registerProjectRoutes } from './routes/projects.js';
import { registerFileRoutes, serveTicket } from './routes/files.js';
import { registerGitRoutes } from './routes/git.js';
import { registerSessionRoutes } from './routes/sessions.js';
import { registerStreamRoutes } from './routes/streams.js';
import { registerControlRoutes } from './routes/control.js';
import { registerModelStateRoutes } from './routes/model-state.js';
import { registerJobRoutes } from './routes/jobs.js';

// The desktop's pages come from the custom scheme origin; browser tests serve the app
// from http://localhost or 127.0.0.1 on any port. No other origin (in particular not
// "null", the origin of sandboxed previews) is allowed to call the node.
export function isAllowedOrigin(origin) {
  if (!origin) return false;
  if (origin === 'vyagent://localhost') return true;
  try {
    const url = new URL(origin);
    return ['http:', 'https:'].includes(url.protocol) && ['localhost', '127.0.0.1', '[::1]'].includes(url.hostname);
  } catch {
    return false;
  }
}

// `allowed` says which origins may read the answer: any app origin for the node's API (which asks for the
// node's key anyway), only the app's own for the Hub relay (which cannot).
function applyCors(req, res, allowed) {
  const origin = req.headers.origin;
  res.setHeader('Vary', 'Origin');
  if (!allowed(origin)) return;
  res.setHeader('Access-Control-Allow-Origin', origin);
  res.setHeader('Access-Control-Expose-Headers', 'Content-Length, Content-Range, Content-Type, ETag, Accept-Ranges');
  if (req.method === 'OPTIONS') {
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
    res.setHeader(
      'Access-Control-Allow-Headers',
      'Authorization, Content-Type, X-Project-Id, Accept, Range, Cache-Control, Last-Event-ID',
    );
    res.setHeader('Access-Control-Max-Age', '600');
    if (req.headers['access-control-request-private-network'] === 'true') {
      res.setHeader('Access-Control-Allow-Private-Network', 'true');
    }
  }
}

function sameKey(given, expected) {
  if (!given || !expected) return false;
  const a = Buffer.from(given);
  const b = Buffer.from(expected);
  return a.length === b.length && crypto.timingSafeEqual(a, b);
}

// 'admin', 'tenant', 'none' (no bearer header) or 'invalid'.
function whoIs(req, keys) {
  const header = req.headers.authorization || '';
  const m = /^Bearer (.*)$/i.exec(header);
  if (!m) return 'none';
  const key = m[1].trim();
  if (sameKey(key, keys.admin)) return 'admin';
  if (sameKey(key, keys.tenant)) return 'tenant';
  return 'invalid';
}

const SECRET_MEMBERS = new Set(['apiKey', 'hubToken', 'password', 'newPassword', 'token']);
// Recorded bodies drop secrets, and long texts (uploads) keep only their length.
function redact(value) {
  if (typeof value === 'string' && value.length > 2000) return `<${value.length} chars>`;
  if (Array.isArray(value)) return value.map(redact);
  if (!value || typeof value !== 'object') return value;
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, SECRET_MEMBERS.has(k) ? '<redacted>' : redact(v)]));
}

const REQUEST_LOG_CAP = 1000;

export function createApp(config, { version, keys }) {
  const knobs = { ...config.knobs, terminals: 'ok' };
  const channels = {
    events: new SseChannel('events', () => knobs.keepAliveMs),
    terminals: new SseChannel('terminals', () => knobs.keepAliveMs),
    notifications: new SseChannel('notifications', () => knobs.keepAliveMs),
  };
  const ctx = {
    config,
    knobs,
    keys,
    version,
    channels,
    startedAt: new Date().toISOString(),
    node: initialNodeState(knobs),
    tickets: new Map(),
    faults: [],
    // Requests a "hold" fault keeps waiting, each with what lets it go on.
    held: new Set(),
    requestLog: [],
    port: null,
  };
  ctx.store = new Store({ tenantId: config.tenantId, workspace: config.workspace, dataDir: config.dataDir, channels });
  ctx.fileEvents = createFileEvents(ctx.store);
  ctx.agent = new Agent(ctx);
  ctx.shell = new ShellManager(ctx);
  ctx.releaseHeld = () => {
    for (const release of ctx.held) release();
    ctx.held.clear();
  };
  ctx.reset = ({ empty = false } = {}) => {
    // The Hub and the app's origins a test set go back to those the node was started with.
    knobs.hubUrl = config.knobs.hubUrl;
    knobs.appOrigins = config.knobs.appOrigins;
    chats.cancel();
    forgetChats(config.dataDir);
    ctx.store.clear();
    ctx.shell.reset();
    ctx.node = initialNodeState(knobs);
    ctx.tickets.clear();
    ctx.faults.length = 0;
    ctx.releaseHeld();
    ctx.requestLog.length = 0;
    forgetNodeSettings(config.dataDir);
    seedDefault(ctx.store, { ...config, knobs: { ...config.knobs, seed: empty ? 'empty' : config.knobs.seed } });
  };
  seedDefault(ctx.store, config);
  loadNodeSettings(ctx);
  loadChats(ctx.store, config.dataDir);
  const chats = keepChats(ctx.store, config.dataDir);
  // Changes made to the projects' files from outside the node reach open editors as its own writes do.
  const workspaceWatch = watchFolders({
    roots: () => [...ctx.store.projects.values()].map((p) => p.workspaceRoot),
    onChanges: (paths) => ctx.fileEvents.outside(paths),
    skip: (folder) => folder === path.resolve(config.dataDir),
    log: (line) => console.log('standin-node: ' + line),
  });
  workspaceWatch.sync();

  const router = new Router();
  // First: its engine update answers replace the fixed ones of the node routes.
  registerEngineRoutes(router, ctx);
  registerNodeRoutes(router, ctx);
  registerProjectRoutes(router, ctx);
  registerFileRoutes(router, ctx);
  registerShellRoutes(router, ctx);
  registerGitRoutes(router, ctx);
  registerSessionRoutes(router, ctx);
  registerStreamRoutes(router, ctx);
  registerControlRoutes(router, ctx);
  registerModelStateRoutes(router, ctx);
  registerJobRoutes(router, ctx);
  resumeFleetLink(ctx);

  const opts = () => ({ chunked: knobs.chunked });

  function health(res) {
    switch (knobs.health) {
      case 'fail':
        return sendJson(res, 503, { status: 'unavailable' }, opts());
      case 'wrong':
        return sendJson(res, 200, { status: 'OK' }, opts());
      case 'text':
        res.setHeader('Content-Type', 'text/plain');
        return res.end('ok');
      default:
        return sendJson(res, 200, { status: 'ok' }, opts());
    }
  }

  function record(req, url, who, body) {
    ctx.requestLog.push({
      ts: new Date().toISOString(),
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      search: url.search,
      projectId: req.headers['x-project-id'] ?? null,
      contentType: req.headers['content-type'] ?? null,
      accept: req.headers.accept ?? null,
      auth: who,
      body: redact(body),
    });
    if (ctx.requestLog.length > REQUEST_LOG_CAP) ctx.requestLog.splice(0, ctx.requestLog.length - REQUEST_LOG_CAP);
  }

  async function injectFault(req, pathname, res) {
    const fault = ctx.faults.find((f) => (!f.method || f.method === req.method) && pathname.startsWith(f.path) && f.times > 0);
    if (!fault) return false;
    fault.times -= 1;
    if (fault.delayMs) await sleep(fault.delayMs);
    if (fault.hold) await new Promise((release) => ctx.held.add(release));
    if (fault.status === null) return false;
    sendError(res, fault.status, fault.code, fault.message, opts());
    return true;
  }

  async function handle(req, res) {
    if (refuseForeignHost(req, res)) return;
    const url = new URL(req.url, 'http://127.0.0.1');
    const { pathname } = url;
    applyCors(req, res, pathname.startsWith('/hub-proxy/') ? (origin) => isAppOrigin(ctx, origin) : isAllowedOrigin);
    if (req.method === 'OPTIONS') {
      res.statusCode = 204;
      res.end();
      return;
    }

    if (pathname === '/healthz' && (req.method === 'GET' || req.method === 'HEAD')) return health(res);
    if (pathname.startsWith('/file-ticket/') && (req.method === 'GET' || req.method === 'HEAD')) {
      return serveTicket(ctx, req, res, pathname.slice('/file-ticket/'.length));
    }
    if (pathname.startsWith('/hub-proxy/')) {
      record(req, url, whoIs(req, keys), undefined);
      return hubProxy(ctx, req, res, pathname, url.search);
    }
    if (!pathname.startsWith('/api/') && !pathname.startsWith('/__standin/')) {
      throw new HttpError(404, 'not_found', `unknown route: ${req.method} ${pathname}`);
    }

    const who = whoIs(req, keys);
    if (who === 'none') throw new HttpError(401, 'unauthorized', 'missing bearer key');
    if (who === 'invalid') throw new HttpError(401, 'unauthorized', 'invalid bearer key');

    const match = router.match(req.method, pathname);
    if (!match) throw new HttpError(404, 'not_found', `unknown route: ${req.method} ${pathname}`);
    if (match.methodMismatch) throw new HttpError(405, 'method_not_allowed', `unknown route: ${req.method} ${pathname}`);
    const { route, params } = match;
    // The fleet routes answer 200 only to this node's admin key; the supervisor relies on it.
    if (route.options.adminOnly && who !== 'admin') throw new HttpError(403, 'forbidden', 'admin key required');
    // VYSTANDIN_FLEET=deny: an impostor that answers health but not the fleet status.
    if (knobs.fleet === 'deny' && pathname.startsWith('/api/v1/fleet/')) {
      throw new HttpError(401, 'unauthorized', 'invalid bearer key');
    }
    const changes = ['POST', 'PUT', 'PATCH', 'DELETE'].includes(req.method);
    const body = changes ? await readJson(req) : undefined;
    if (pathname.startsWith('/api/')) {
      record(req, url, who, body);
      if (await injectFault(req, pathname, res)) return;
    }
    const data = await route.handler(req, res, { params, query: url.searchParams, body: body ?? {}, who });
    // A change the caller is told of is on disk first: a node killed right after its answer keeps it.
    if (changes) chats.flush();
    // Projects come and go, and move to other folders, only through requests that change something.
    if (changes) workspaceWatch.sync();
    if (!res.headersSent && !res.writableEnded) sendData(res, data, opts());
  }

  const server = http.createServer((req, res) => {
    handle(req, res).catch((err) => {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (err instanceof HttpError) sendError(res, err.status, err.code, err.message, opts());
      else {
        console.error('standin-node: internal error:', err);
        sendError(res, 500, 'internal', err.message || String(err), opts());
      }
    });
  });
  // Clients keep connections alive between requests. With the default 5 s the server can close an idle
  // connection just as a busy client reuses it, and the request fails with a reset: keep them much longer.
  gateEngineRestarts(server, ctx);
  server.keepAliveTimeout = 65_000;
  server.headersTimeout = 70_000;

  function close() {
    chats.flush();
    workspaceWatch.close();
    ctx.shell.shutdown();
    for (const ch of Object.values(channels)) ch.closeAll();
    server.closeAllConnections?.();
    server.close();
  }

  return { server, ctx, close };
}
