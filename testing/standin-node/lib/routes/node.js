// Node-wide routes: link status with the Hub (fleet), node info and host facts,
// the node's model settings, usage and pricing, engine self-update, chat states.

import os from 'node:os';
import fs from 'node:fs';
import { HttpError, badRequest, requireObject, requireString } from '../http-kit.js';
import { forgetFleetLink, keepFleetLink, loadFleetLink, machineId } from '../fleet-link.js';
import { saveNodeSettings } from '../settings-files.js';

export function builtinProvider() {
  return {
    id: 'builtin',
    name: 'Veyra大模型（内置）',
    type: 'builtin',
    builtin: true,
    global: false,
    baseURL: '',
    model: 'veyra-chat',
    hasApiKey: true,
    noApiKey: false,
    models: ['veyra-chat', 'veyra-reasoner', 'veyra-embed'],
    nonChat: ['veyra-embed'],
    modelMeta: [
      { id: 'veyra-chat', contextWindow: 128000, capabilities: ['text', 'image'] },
      { id: 'veyra-reasoner', contextWindow: 128000, capabilities: ['text'] },
    ],
    reasoningEffort: null,
    timeoutMs: null,
    apiMode: 'auto',
  };
}

/** The start state; `knobs.linkedNodeId` starts it linked under that id, as a node linked in an earlier run. */
export function initialNodeState(knobs = {}) {
  const linked = typeof knobs.linkedNodeId === 'string' && knobs.linkedNodeId !== '';
  return {
    fleet: linked
      ? { linked: true, nodeId: knobs.linkedNodeId, hubUrl: knobs.hubUrl || '', gatewayUrl: knobs.gatewayUrl || '' }
      : { linked: false, nodeId: '', hubUrl: '', gatewayUrl: '' },
    llm: { providers: [builtinProvider()], defaultProviderId: 'builtin', globalIsDefault: false },
    pricing: {
      vendors: { builtin: { 'veyra-*': { input: 0.5, output: 1.5, cacheRead: 0.1 } } },
      rate: { cny: 7.2 },
    },
    balance: { available: 42.5, reserved: 0, currency: 'CNY', topupUrl: '', reason: '' },
  };
}

const llmView = (llm) => ({
  providers: llm.providers.map((p) => ({ ...p })),
  defaultProviderId: llm.defaultProviderId,
  globalIsDefault: llm.globalIsDefault,
});

// Keys typed by the user are never stored or sent back: only "hasApiKey" remains.
function acceptProviders(current, incoming) {
  if (!Array.isArray(incoming)) throw badRequest('"providers" must be a list');
  const fixed = current.filter((p) => p.builtin || p.global);
  const previous = new Map(current.map((p) => [p.id, p]));
  const taken = new Set(fixed.map((p) => p.id));
  const out = [...fixed];
  for (const raw of incoming) {
    requireObject(raw);
    if (typeof raw.id !== 'string' || raw.id === '') throw badRequest('every provider needs an "id"');
    if (taken.has(raw.id)) continue; // global and built-in rows are not saved from here
    taken.add(raw.id);
    const { apiKey, ...rest } = raw;
    out.push({
      type: '', models: [], nonChat: [], modelMeta: [], ...previous.get(raw.id), ...rest,
      hasApiKey: Boolean((typeof apiKey === 'string' && apiKey !== '') || previous.get(raw.id)?.hasApiKey),
      builtin: false,
      global: false,
    });
  }
  return out;
}

function priceOf(pricing, vendor, model) {
  const models = pricing.vendors?.[vendor] || {};
  if (models[model]) return models[model];
  for (const [pattern, price] of Object.entries(models)) {
    if (pattern.endsWith('*') && model.startsWith(pattern.slice(0, -1))) return price;
  }
  return null;
}

function pricedRecord(pricing, r) {
  const p = priceOf(pricing, r.vendor, r.model);
  const costUsd = p
    ? (r.input * (p.input || 0) + r.output * (p.output || 0) + r.cacheRead * (p.cacheRead || 0)
      + r.cacheWrite * (p.cacheWrite || 0)) / 1e6
    : null;
  return { ...r, costUsd, priced: Boolean(p), ok: true };
}

function parseTime(value, endOfDay) {
  if (!value) return null;
  const dayOnly = /^\d{4}-\d{2}-\d{2}$/.test(value);
  const t = Date.parse(dayOnly ? `${value}T${endOfDay ? '23:59:59.999' : '00:00:00.000'}Z` : value);
  if (Number.isNaN(t)) throw badRequest(`not a time: ${value}`);
  return t;
}

function usageRows(ctx, query) {
  const from = parseTime(query.get('from'), false);
  const to = parseTime(query.get('to'), true);
  const projectId = query.get('projectId');
  return ctx.store.usage
    .filter((r) => (!from || Date.parse(r.ts) >= from) && (!to || Date.parse(r.ts) <= to))
    .filter((r) => !projectId || r.projectId === projectId)
    .map((r) => pricedRecord(ctx.node.pricing, r));
}

function aggregate(rows) {
  const agg = { calls: 0, input: 0, output: 0, cacheRead: 0, cacheWrite: 0, costUsd: 0, unpriced: 0 };
  for (const r of rows) {
    agg.calls += 1;
    agg.input += r.input;
    agg.output += r.output;
    agg.cacheRead += r.cacheRead;
    agg.cacheWrite += r.cacheWrite;
    if (r.priced) agg.costUsd += r.costUsd;
    else agg.unpriced += 1;
  }
  return agg;
}

function hostFacts(ctx) {
  const states = ctx.store.sessionStates();
  const count = (...statuses) => states.filter((s) => statuses.includes(s.status)).length;
  const disk = (p) => {
    try {
      const st = fs.statfsSync(p);
      return { path: p, total: st.blocks * st.bsize, free: st.bavail * st.bsize };
    } catch {
      return null;
    }
  };
  const network = [];
  for (const [name, addrs] of Object.entries(os.networkInterfaces())) {
    for (const a of addrs || []) network.push({ name, address: a.address, family: a.family, internal: a.internal });
  }
  const mainDisk = disk(ctx.config.dataDir);
  return {
    hostname: os.hostname(),
    platform: process.platform,
    arch: process.arch,
    release: os.release(),
    version: ctx.version,
    mode: ctx.config.mode,
    uptimeSec: Math.round(os.uptime()),
    cpu: { count: os.cpus().length, model: os.cpus()[0]?.model ?? '', loadAvg: os.loadavg() },
    memory: { total: os.totalmem(), free: os.freemem() },
    disk: mainDisk,
    disks: mainDisk ? [mainDisk] : [],
    network,
    projects: ctx.store.projects.size,
    sessions: {
      total: states.length,
      running: count('running'),
      waiting: count('waiting_approval', 'waiting_question'),
      items: states.map(({ projectId, projectName, sessionId, name, status }) => ({ projectId, projectName, sessionId, name, status })),
    },
    usage: {
      tokensIn: ctx.store.usage.reduce((n, r) => n + r.input, 0),
      tokensOut: ctx.store.usage.reduce((n, r) => n + r.output, 0),
    },
  };
}

export function nodeInfo(ctx) {
  return {
    version: ctx.version,
    nodeId: ctx.node.fleet.nodeId || `local-${ctx.config.tenantId}`,
    hostname: os.hostname(),
    platform: process.platform,
    mode: ctx.config.mode,
    tenantId: ctx.config.tenantId,
    startedAt: ctx.startedAt,
    projects: [...ctx.store.projects.values()].map((p) => ({ id: p.id, name: p.name, workspaceRoot: p.workspaceRoot })),
  };
}

const HUB_URL = /^https?:\/\/[^\s/]+/i;
// Enroll codes that make the stand-in refuse a link the way the Hub would.
const REFUSING_CODES = {
  'PLAN-LIMIT': [402, 'plan_limit', '接入失败：当前套餐的设备数已达上限'],
  'NO-FUNDS': [402, 'insufficient', '接入失败：余额不足'],
  'NO-PLAN': [402, 'subscription_required', '接入失败：需要订阅后才能接入'],
};

/**
 * POST {hub}{path} with `body` (and the account's token when given): the Hub's enrolment answer, or its refusal
 * passed on as it came (502 when it does not answer).
 */
async function enrollAtHub(hubUrl, path, body, token = '') {
  let res;
  try {
    res = await fetch(hubUrl + path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: 'Bearer ' + token } : {}) },
      body: JSON.stringify(body),
      signal: AbortSignal.timeout(15_000),
    });
  } catch (e) {
    throw new HttpError(502, 'hub_unreachable', `无法连接 Hub：${e.message}`);
  }
  let envelope = null;
  try {
    envelope = await res.json();
  } catch {
    /* judged by the status below */
  }
  if (!res.ok) throw new HttpError(res.status, envelope?.error?.code || 'hub_error', envelope?.error?.message || `Hub HTTP ${res.status}`);
  const data = envelope?.data;
  if (!data || typeof data.nodeId !== 'string' || typeof data.fleetToken !== 'string' || typeof data.fleetSecret !== 'string') {
    throw new HttpError(502, 'hub_error', 'Hub 的接入答复不完整');
  }
  return data;
}

/** Linked as `link` says: the status tells it, the data folder keeps it and the device link to the Hub opens. */
function linkAs(ctx, link) {
  Object.assign(ctx.node.fleet, { linked: true, nodeId: link.nodeId, hubUrl: link.hubUrl, gatewayUrl: link.gatewayUrl });
  ctx.linkHubGateway?.(link);
}

/** At start: a link kept by an earlier run is taken up again (a node started linked by its knobs keeps that). */
export function resumeFleetLink(ctx) {
  if (ctx.node.fleet.linked) return;
  const kept = loadFleetLink(ctx.config.dataDir);
  if (kept) linkAs(ctx, kept);
}

export function registerNodeRoutes(router, ctx) {
  const admin = { adminOnly: true };

  router.get('/api/v1/fleet/status', () => {
    const f = ctx.node.fleet;
    const status = { linked: f.linked, nodeId: f.nodeId, online: f.linked };
    if (f.hubUrl) status.hubUrl = f.hubUrl;
    if (f.gatewayUrl) status.gatewayUrl = f.gatewayUrl;
    return status;
  }, admin);

  router.post('/api/v1/fleet/enroll', async (req, res, { body }) => {
    requireObject(body);
    const hubUrl = requireString(body, 'hubUrl').trim().replace(/\/+$/, '');
    if (!HUB_URL.test(hubUrl)) throw badRequest('"hubUrl" must be an http(s) address');
    const code = typeof body.code === 'string' ? body.code.trim() : '';
    const token = typeof body.hubToken === 'string' ? body.hubToken.trim() : '';
    if (!code && !token) throw badRequest('either "code" or "hubToken" is required');
    const refusal = REFUSING_CODES[code.toUpperCase()];
    if (refusal) throw new HttpError(...refusal);
    // Either is good only at the Hub it came from: a code is the Hub's own, and a token says that the user
    // signed in there on this computer. Enrol there, then keep the device link open, as a real node does.
    const device = { label: os.hostname(), platform: process.platform, version: ctx.version };
    // Already a device of that Hub: it says which, so that joining again keeps it the same device.
    const current = ctx.node.fleet.linked && ctx.node.fleet.hubUrl === hubUrl ? { nodeId: ctx.node.fleet.nodeId } : {};
    const enrolled = code
      ? await enrollAtHub(hubUrl, '/api/hub/enroll', { code, ...device })
      : await enrollAtHub(hubUrl, '/api/hub/enroll/account', { ...device, ...current, machineId: machineId(ctx.config.dataDir) }, token);
    const link = {
      nodeId: enrolled.nodeId, hubUrl, gatewayUrl: hubUrl.replace(/^http/i, 'ws') + '/gateway/node',
      fleetToken: enrolled.fleetToken, fleetSecret: enrolled.fleetSecret,
    };
    keepFleetLink(ctx.config.dataDir, link);
    linkAs(ctx, link);
    return { nodeId: link.nodeId, linked: true, hubUrl };
  }, admin);

  router.post('/api/v1/fleet/unlink', () => {
    ctx.unlinkHubGateway?.();
    forgetFleetLink(ctx.config.dataDir);
    Object.assign(ctx.node.fleet, { linked: false, hubUrl: '', gatewayUrl: '' });
    return { linked: false };
  }, admin);
  // A reset node is a new installation: its link and its name at the Hub go with its old data.
  const reset = ctx.reset;
  ctx.reset = (opts) => {
    forgetFleetLink(ctx.config.dataDir, { machine: true });
    reset(opts);
  };

  router.get('/api/v1/node/info', () => nodeInfo(ctx));
  router.get('/api/v1/node/host', () => hostFacts(ctx));
  router.get('/api/v1/node/session-states', () => ({ sessions: ctx.store.sessionStates() }));

  router.get('/api/v1/node/llm', () => llmView(ctx.node.llm));
  router.put('/api/v1/node/llm', (req, res, { body }) => {
    requireObject(body);
    const llm = ctx.node.llm;
    if (body.providers !== undefined) llm.providers = acceptProviders(llm.providers, body.providers);
    // null: no default (the panel sends it once its last row is gone).
    if (body.defaultProviderId === null) llm.defaultProviderId = '';
    else if (body.defaultProviderId !== undefined) {
      if (!llm.providers.some((p) => p.id === body.defaultProviderId)) {
        throw badRequest(`unknown provider: ${body.defaultProviderId}`);
      }
      llm.defaultProviderId = body.defaultProviderId;
    }
    saveNodeSettings(ctx);
    return llmView(llm);
  });
  router.post('/api/v1/node/llm/models', (req, res, { body }) => {
    requireObject(body);
    const known = ctx.node.llm.providers.find((p) => p.id === body.providerId);
    if (!known && !(typeof body.baseURL === 'string' && HUB_URL.test(body.baseURL))) {
      throw badRequest('a provider id or an http(s) "baseURL" is required');
    }
    if (known?.models?.length) return { models: known.models, nonChat: known.nonChat || [] };
    return {
      models: ['standin-chat', 'standin-vision', 'standin-embed'],
      nonChat: ['standin-embed'],
      modelMeta: [
        { id: 'standin-chat', contextWindow: 64000 },
        { id: 'standin-vision', contextWindow: 32000, capabilities: ['text', 'image'] },
      ],
    };
  });
  router.get('/api/v1/node/llm/balance', () => ({ ...ctx.node.balance }));
  router.post('/api/v1/node/llm/builtin-refresh', () => {
    const llm = ctx.node.llm;
    if (!llm.providers.some((p) => p.builtin)) llm.providers.unshift(builtinProvider());
    saveNodeSettings(ctx);
    return { ok: true, reason: '', view: llmView(llm) };
  });

  router.get('/api/v1/usage/summary', (req, res, { query }) => {
    const rows = usageRows(ctx, query);
    const groupBy = query.get('groupBy') || 'day';
    const keyOf = groupBy === 'model' ? (r) => r.model : (r) => r.ts.slice(0, 10);
    const groups = new Map();
    for (const r of rows) groups.set(keyOf(r), [...(groups.get(keyOf(r)) || []), r]);
    const currency = (query.get('currency') || 'usd').toLowerCase();
    return {
      total: aggregate(rows),
      groups: [...groups.entries()].sort().map(([key, list]) => ({ key, agg: aggregate(list) })),
      since: ctx.store.usage[0]?.ts,
      // Rates are keyed by currency code in whatever case the pricing was saved with.
      rate: currency === 'usd' ? 1 : Object.entries(ctx.node.pricing.rate).find(([code]) => code.toLowerCase() === currency)?.[1] ?? 1,
    };
  });
  router.get('/api/v1/usage/records', (req, res, { query }) => {
    const rows = usageRows(ctx, query).reverse();
    const limit = Math.min(Number(query.get('limit')) || 50, 1000);
    const offset = Number(query.get('offset')) || 0;
    return { rows: rows.slice(offset, offset + limit), total: rows.length };
  });
  router.get('/api/v1/usage/pricing', () => structuredClone(ctx.node.pricing));
  router.put('/api/v1/usage/pricing', (req, res, { body }) => {
    requireObject(body);
    if (body.vendors !== undefined && (typeof body.vendors !== 'object' || Array.isArray(body.vendors))) {
      throw badRequest('"vendors" must be an object');
    }
    if (body.rate !== undefined && (typeof body.rate !== 'object' || Array.isArray(body.rate))) {
      throw badRequest('"rate" must be an object');
    }
    ctx.node.pricing = { vendors: body.vendors ?? ctx.node.pricing.vendors, rate: body.rate ?? ctx.node.pricing.rate };
    return structuredClone(ctx.node.pricing);
  });

  router.post('/api/v1/node/self-update', (req, res, { body }) => {
    requireObject(body);
    const base = { channel: ctx.config.updateChannel, manifestUrl: '', currentVersion: ctx.version };
    switch (body.action) {
      case 'status':
        return { ...base, enabled: ctx.config.autoUpdate, serviceManager: null, reason: '', lastError: null };
      case 'check':
        return { ...base, updateAvailable: false, latestVersion: ctx.version, notes: '', reason: '' };
      case 'install':
        return { accepted: false, message: 'the stand-in node cannot update itself', fromVersion: ctx.version };
      default:
        throw badRequest('"action" must be status, check or install');
    }
  });
}
