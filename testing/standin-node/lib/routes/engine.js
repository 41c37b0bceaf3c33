// The engine update of the stand-in node and the usage records tests need.
//
// An accepted install "downloads" for `downloadMs`, then either records an install error (the node keeps
// running its version, as a real node does after a failed download) or "restarts": for `restartMs` every
// connection is refused (streams end, requests fail as against a stopped process), and the node comes back
// with the new version. A reset brings back the start version.
//
//   POST /api/v1/node/self-update {action status|check|install, force?}   (replaces the fixed answers)
//   POST /__standin/engine  {latestVersion?, fail?, downloadMs?, restartMs?, enabled?}   (admin)
//   POST /__standin/usage   {count, projectId?, sessionId?, vendor?, model?, days?, input?, output?, records?}
//                           appends usage records, spread over the last `days` UTC days (default 1)   (admin)

import { badRequest, requireObject } from '../http-kit.js';
import { newId } from '../store.js';

const INSTALL_FAILURE = 'download failed: checksum mismatch';

function nextPatch(version) {
  const m = /^(\d+)\.(\d+)\.(\d+)/.exec(version);
  return m ? `${m[1]}.${m[2]}.${Number(m[3]) + 1}` : `${version}-next`;
}

function initialEngine(version) {
  return {
    latestVersion: nextPatch(version),
    fail: false,
    enabled: true,
    downloadMs: 800,
    restartMs: 2500,
    lastError: null,
    installing: false,
    down: false,
    timers: [],
  };
}

const ENGINE_SETTINGS = {
  latestVersion: (v) => typeof v === 'string' && v !== '',
  fail: (v) => typeof v === 'boolean',
  enabled: (v) => typeof v === 'boolean',
  downloadMs: (v) => Number.isFinite(v) && v >= 0,
  restartMs: (v) => Number.isFinite(v) && v >= 0,
};

export function registerEngineRoutes(router, ctx) {
  const startVersion = ctx.version;
  ctx.engine = initialEngine(startVersion);
  const stopTimers = () => {
    for (const t of ctx.engine.timers) clearTimeout(t);
  };
  const later = (ms, fn) => ctx.engine.timers.push(setTimeout(fn, ms));

  const baseReset = ctx.reset;
  ctx.reset = (options) => {
    baseReset(options);
    stopTimers();
    ctx.version = startVersion;
    ctx.engine = initialEngine(startVersion);
  };

  function install(force) {
    const e = ctx.engine;
    if (!e.enabled) return { accepted: false, message: 'self-update is disabled on this node', fromVersion: ctx.version };
    if (e.installing) return { accepted: false, message: 'an update is already being installed', fromVersion: ctx.version };
    if (!force && e.latestVersion === ctx.version) return { accepted: false, message: 'already up to date', fromVersion: ctx.version };
    const target = e.latestVersion;
    e.installing = true;
    later(e.downloadMs, () => {
      if (e.fail) {
        e.installing = false;
        e.lastError = `${INSTALL_FAILURE} (v${target})`;
        return;
      }
      // The service manager stops the old program: streams end and nothing answers until the new one runs.
      e.down = true;
      for (const ch of Object.values(ctx.channels)) ch.closeAll();
      ctx.dropConnections?.();
      later(e.restartMs, () => {
        ctx.version = target;
        e.down = false;
        e.installing = false;
      });
    });
    return { accepted: true, message: `downloading v${target}`, fromVersion: ctx.version };
  }

  router.post('/api/v1/node/self-update', (req, res, { body }) => {
    requireObject(body);
    const e = ctx.engine;
    const base = { channel: ctx.config.updateChannel, manifestUrl: 'https://updates.invalid/engine/manifest.json', currentVersion: ctx.version };
    switch (body.action) {
      case 'status':
        return { ...base, enabled: e.enabled, serviceManager: 'standin-service', reason: e.enabled ? '' : 'disabled', lastError: e.lastError };
      case 'check': {
        const updateAvailable = e.latestVersion !== ctx.version;
        return {
          ...base,
          updateAvailable,
          latestVersion: e.latestVersion,
          notes: updateAvailable ? `v${e.latestVersion}: faster start-up` : '',
          reason: updateAvailable ? '' : 'already up to date',
        };
      }
      case 'install':
        return install(body.force === true);
      default:
        throw badRequest('"action" must be status, check or install');
    }
  });

  router.post('/__standin/engine', (req, res, { body }) => {
    requireObject(body);
    for (const [key, value] of Object.entries(body)) {
      if (!ENGINE_SETTINGS[key]) throw badRequest(`unknown setting: ${key}`);
      if (!ENGINE_SETTINGS[key](value)) throw badRequest(`bad value for ${key}: ${JSON.stringify(value)}`);
    }
    Object.assign(ctx.engine, body);
    const { timers, ...view } = ctx.engine;
    return { ...view, version: ctx.version };
  }, { adminOnly: true });

  router.post('/__standin/usage', (req, res, { body }) => {
    requireObject(body);
    const list = Array.isArray(body.records) ? body.records : [];
    const count = Number.isInteger(body.count) && body.count >= 0 ? body.count : 0;
    if (count > 100_000) throw badRequest('"count" is at most 100000');
    const days = Number.isInteger(body.days) && body.days > 0 ? body.days : 1;
    const projectId = body.projectId || ctx.store.defaultProject()?.id || ctx.config.tenantId;
    const now = Date.now();
    const made = [];
    for (let i = 0; i < count; i++) {
      // Oldest first, as the store records them; spread evenly over the days, all before now.
      const ts = new Date(now - Math.floor(((count - i) / (count + 1)) * days * 86_400_000)).toISOString();
      made.push({ ts, vendor: body.vendor, model: body.model, input: body.input, output: body.output });
    }
    for (const raw of [...list, ...made]) {
      ctx.store.usage.push({
        id: newId('u_'),
        ts: typeof raw.ts === 'string' ? raw.ts : new Date(now).toISOString(),
        projectId: raw.projectId || projectId,
        sessionId: raw.sessionId || body.sessionId || 's_usage',
        vendor: raw.vendor || 'builtin',
        model: raw.model || 'veyra-chat',
        input: Number(raw.input) || 1000,
        output: Number(raw.output) || 200,
        cacheRead: Number(raw.cacheRead) || 0,
        cacheWrite: Number(raw.cacheWrite) || 0,
      });
    }
    ctx.store.usage.sort((a, b) => Date.parse(a.ts) - Date.parse(b.ts));
    return { total: ctx.store.usage.length };
  }, { adminOnly: true });
}

/** While the engine "restarts", the server takes no connection at all. */
export function gateEngineRestarts(server, ctx) {
  ctx.dropConnections = () => server.closeAllConnections?.();
  server.on('connection', (socket) => {
    if (ctx.engine?.down) socket.destroy();
  });
}
