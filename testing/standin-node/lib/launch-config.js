// Reads how the node was started: the launch environment of a child start, the
// arguments of a task start ("serve --host H --port N --data-dir D", which win over
// the environment), and the VYSTANDIN_* test knobs documented in server.js.

import os from 'node:os';
import path from 'node:path';
import fs from 'node:fs';

export const DEFAULT_PORT = 8787;

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const next = () => argv[++i];
    if (arg === 'serve') out.serve = true;
    else if (arg === '--host') out.host = next();
    else if (arg === '--port') out.port = next();
    else if (arg === '--data-dir') out.dataDir = next();
    else if (arg.startsWith('--port=')) out.port = arg.slice(7);
    else if (arg.startsWith('--host=')) out.host = arg.slice(7);
    else if (arg.startsWith('--data-dir=')) out.dataDir = arg.slice(11);
  }
  return out;
}

function parsePort(text, fallback) {
  if (text === undefined || text === null || String(text).trim() === '') return fallback;
  const n = Number(String(text).trim());
  if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`invalid port: ${text}`);
  return n;
}

function nonNegativeMs(env, name) {
  const raw = env[name];
  if (raw === undefined || raw === '') return null;
  const n = Number(raw);
  if (!Number.isFinite(n) || n < 0) throw new Error(`${name} must be a non-negative number of milliseconds`);
  return n;
}

const flag = (env, name) => ['1', 'true', 'yes'].includes(String(env[name] ?? '').toLowerCase());
const text = (env, name) => (env[name] !== undefined && env[name] !== '' ? env[name] : null);

const HEALTH_MODES = ['ok', 'fail', 'wrong', 'text'];
const FLEET_MODES = ['ok', 'deny'];

export function readLaunchConfig(argv = process.argv.slice(2), env = process.env) {
  const args = parseArgs(argv);
  const dataDir = path.resolve(
    args.dataDir || text(env, 'DATA_DIR') || fs.mkdtempSync(path.join(os.tmpdir(), 'standin-node-data-')),
  );
  const health = (text(env, 'VYSTANDIN_HEALTH') || 'ok').toLowerCase();
  if (!HEALTH_MODES.includes(health)) throw new Error(`VYSTANDIN_HEALTH must be one of ${HEALTH_MODES.join(', ')}`);
  const fleet = (text(env, 'VYSTANDIN_FLEET') || 'ok').toLowerCase();
  if (!FLEET_MODES.includes(fleet)) throw new Error(`VYSTANDIN_FLEET must be one of ${FLEET_MODES.join(', ')}`);
  const listenPort = text(env, 'VYSTANDIN_LISTEN_PORT');
  const parentPid = text(env, 'VYAGENT_PARENT_PID');

  return {
    host: args.host || text(env, 'HOST') || '127.0.0.1',
    port: parsePort(args.port ?? text(env, 'PORT'), DEFAULT_PORT),
    listenPort: listenPort === null ? null : parsePort(listenPort, null),
    dataDir,
    workspace: path.resolve(text(env, 'WORKSPACE') || path.join(dataDir, 'workspace')),
    tenantId: text(env, 'TENANT_ID') || 'desktop',
    tenantKeyFromEnv: text(env, 'TENANT_API_KEY'),
    adminKeyFromEnv: text(env, 'ADMIN_API_KEY'),
    mode: text(env, 'NODE_MODE') || 'standalone',
    autoUpdate: text(env, 'VYAGENT_AUTO_UPDATE') !== '0',
    updateChannel: text(env, 'VYAGENT_UPDATE_CHANNEL') || 'stable',
    exitWithParent: text(env, 'VYAGENT_EXIT_WITH_PARENT') === '1',
    parentPid: parentPid && /^\d+$/.test(parentPid) ? Number(parentPid) : null,
    startedAs: args.serve ? 'task' : 'child',
    argv,
    knobs: {
      startDelayMs: nonNegativeMs(env, 'VYSTANDIN_START_DELAY_MS') ?? 0,
      keysDelayMs: nonNegativeMs(env, 'VYSTANDIN_KEYS_DELAY_MS') ?? 0,
      dieAfterMs: nonNegativeMs(env, 'VYSTANDIN_DIE_AFTER_MS'),
      health,
      fleet,
      version: text(env, 'VYSTANDIN_VERSION'),
      noTenant: flag(env, 'VYSTANDIN_NO_TENANT'),
      noAdminFile: flag(env, 'VYSTANDIN_NO_ADMIN_FILE'),
      noPortFile: flag(env, 'VYSTANDIN_NO_PORT_FILE'),
      outliveParent: flag(env, 'VYSTANDIN_OUTLIVE_PARENT'),
      chunked: flag(env, 'VYSTANDIN_CHUNKED'),
      hubUrl: text(env, 'VYSTANDIN_HUB_URL'),
      appOrigins: (text(env, 'VYSTANDIN_APP_ORIGIN') ?? '').split(',').map((o) => o.trim()).filter(Boolean),
      gatewayUrl: text(env, 'VYSTANDIN_GATEWAY_URL'),
      linkedNodeId: text(env, 'VYSTANDIN_LINKED_NODE_ID'),
      keepAliveMs: nonNegativeMs(env, 'VYSTANDIN_KEEPALIVE_MS') ?? 8000,
      agentStepMs: nonNegativeMs(env, 'VYSTANDIN_AGENT_STEP_MS') ?? 30,
      seed: (text(env, 'VYSTANDIN_SEED') || 'default').toLowerCase(),
    },
  };
}
