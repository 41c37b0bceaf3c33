// Test-only control routes under /__standin/ (admin key required). They let each test
// set up its own state and provoke the situations clients must survive.
//
//   POST   /__standin/reset          {empty?}  back to the start state (empty: no chats)
//   POST   /__standin/seed           projects, chats, Hub link, balance (see seed.js)
//   POST   /__standin/config         {health, fleet, version, agentStepMs (the step under way too), keepAliveMs,
//                                      terminals "ok"|"lines"|"unsupported", hubUrl, silent, chunked}
//   POST   /__standin/emit           {sessionId, type, data, count?}  append events to a chat
//   POST   /__standin/notify         {kind, projectId, sessionId, data}  one notification
//   POST   /__standin/drop-streams   {stream?: "events"|"terminals"|"notifications"}  end SSE connections
//   POST   /__standin/faults         {method?, path, status?, code?, message?, delayMs?, hold?, times?}
//                                      hold: the request waits until the faults are cleared
//   DELETE /__standin/faults         clears them, letting held requests go on
//   GET    /__standin/requests       the recorded /api/v1 and /hub-proxy requests (no keys)
//   DELETE /__standin/requests
//   GET    /__standin/info           {pid, port, dataDir, workspace, version, streams}

import { badRequest, requireObject, requireString } from '../http-kit.js';
import { applySeed } from '../seed.js';

const CONFIGURABLE = {
  health: (v) => ['ok', 'fail', 'wrong', 'text'].includes(v),
  fleet: (v) => ['ok', 'deny'].includes(v),
  version: (v) => typeof v === 'string' && v !== '',
  agentStepMs: (v) => Number.isFinite(v) && v >= 0,
  keepAliveMs: (v) => Number.isFinite(v) && v >= 0,
  terminals: (v) => ['ok', 'lines', 'unsupported'].includes(v),
  hubUrl: (v) => v === null || (typeof v === 'string' && /^https?:\/\//.test(v)),
  chunked: (v) => typeof v === 'boolean',
  silent: (v) => typeof v === 'boolean',
};

export function registerControlRoutes(router, ctx) {
  const admin = { adminOnly: true };
  const C = '/__standin';

  router.post(`${C}/reset`, (req, res, { body }) => {
    ctx.reset({ empty: body?.empty === true });
    return { ok: true };
  }, admin);

  router.post(`${C}/seed`, (req, res, { body }) => applySeed(ctx, body), admin);

  router.post(`${C}/config`, (req, res, { body }) => {
    requireObject(body);
    for (const [key, value] of Object.entries(body)) {
      const ok = CONFIGURABLE[key];
      if (!ok) throw badRequest(`unknown setting: ${key}`);
      if (!ok(value)) throw badRequest(`bad value for ${key}: ${JSON.stringify(value)}`);
    }
    for (const [key, value] of Object.entries(body)) {
      if (key === 'version') ctx.version = value;
      else if (key === 'silent') for (const ch of Object.values(ctx.channels)) ch.setSilent(value);
      else ctx.knobs[key] = value;
    }
    return { ...ctx.knobs, version: ctx.version };
  }, admin);

  router.post(`${C}/emit`, (req, res, { body }) => {
    requireObject(body);
    const session = ctx.store.sessions.get(requireString(body, 'sessionId'));
    if (!session) throw badRequest(`unknown session: ${body.sessionId}`);
    const type = requireString(body, 'type');
    const count = Number.isInteger(body.count) && body.count > 0 ? Math.min(body.count, 100000) : 1;
    let last;
    for (let i = 0; i < count; i++) last = ctx.store.appendEvent(session, type, body.data ?? {});
    return { latestSeq: last.seq };
  }, admin);

  router.post(`${C}/notify`, (req, res, { body }) => {
    requireObject(body);
    const kind = requireString(body, 'kind');
    const session = body.sessionId ? { id: body.sessionId } : null;
    ctx.store.notify(kind, session, body.data ?? {}, body.projectId ?? null);
    return { ok: true };
  }, admin);

  router.post(`${C}/drop-streams`, (req, res, { body }) => {
    const names = body?.stream ? [body.stream] : Object.keys(ctx.channels);
    for (const name of names) {
      if (!ctx.channels[name]) throw badRequest(`unknown stream: ${name}`);
      ctx.channels[name].closeAll();
    }
    return { closed: names };
  }, admin);

  router.post(`${C}/faults`, (req, res, { body }) => {
    requireObject(body);
    const path = requireString(body, 'path');
    if (body.status !== undefined && !(Number.isInteger(body.status) && body.status >= 100 && body.status <= 599)) {
      throw badRequest('"status" must be an HTTP status');
    }
    ctx.faults.push({
      method: body.method ? String(body.method).toUpperCase() : null,
      path,
      status: body.status ?? null,
      code: body.code || 'injected',
      message: body.message || `injected failure for ${path}`,
      delayMs: Number(body.delayMs) || 0,
      hold: body.hold === true,
      times: Number.isInteger(body.times) && body.times > 0 ? body.times : Infinity,
    });
    return { faults: ctx.faults.length };
  }, admin);
  router.delete(`${C}/faults`, () => {
    ctx.faults.length = 0;
    ctx.releaseHeld();
    return { faults: 0 };
  }, admin);

  router.get(`${C}/requests`, () => ctx.requestLog.slice(), admin);
  router.delete(`${C}/requests`, () => {
    ctx.requestLog.length = 0;
    return null;
  }, admin);

  router.get(`${C}/info`, () => ({
    pid: process.pid,
    port: ctx.port,
    dataDir: ctx.config.dataDir,
    workspace: ctx.config.workspace,
    version: ctx.version,
    streams: Object.fromEntries(Object.entries(ctx.channels).map(([k, ch]) => [k, ch.size])),
  }), admin);
}
