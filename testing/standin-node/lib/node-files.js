// The files the node keeps in its data folder and the supervisor reads:
// admin.json {"apiKey"}, tenants/<tenant>/config.json {"apiKey"}, server-port.
// Each is written to a temporary name and renamed, so a reader never sees half a file.
// The two key files hold secrets: they are created readable by the owner only.

import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

// Same form as the supervisor's keys: two random UUIDv4 without hyphens, 64 hex characters.
export function generateNodeKey() {
  return crypto.randomUUID().replaceAll('-', '') + crypto.randomUUID().replaceAll('-', '');
}

const tempName = (file, pid) => `${file}.${pid}.${crypto.randomBytes(4).toString('hex')}.tmp`;

export function writeFileAtomic(file, content, mode = 0o644) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const tmp = tempName(file, process.pid);
  fs.writeFileSync(tmp, content, { mode });
  fs.chmodSync(tmp, mode);
  fs.renameSync(tmp, file);
}

const processAlive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return err.code === 'EPERM';
  }
};

/**
 * Removes the temporary files of `file` that a save killed before its rename left behind (they would pile
 * up, one per killed save). Only names of writeFileAtomic's own pattern, only regular files, and only of a
 * process that is gone: a save under way in a live process keeps its file. Answers the names removed.
 */
export function removeTornTemps(file) {
  const dir = path.dirname(file);
  const prefix = path.basename(file) + '.';
  const ours = /^(\d+)\.[0-9a-f]{8}\.tmp$/;
  const removed = [];
  let names;
  try {
    names = fs.readdirSync(dir);
  } catch {
    return removed;
  }
  for (const name of names) {
    const m = name.startsWith(prefix) ? ours.exec(name.slice(prefix.length)) : null;
    if (!m || processAlive(Number(m[1]))) continue;
    const torn = path.join(dir, name);
    try {
      if (!fs.lstatSync(torn).isFile()) continue;
      fs.unlinkSync(torn);
      removed.push(name);
    } catch {
      // Gone already, or not ours to remove: left as it is.
    }
  }
  return removed;
}

function readJsonFile(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return null;
  }
}

const nonEmptyString = (v) => (typeof v === 'string' && v !== '' ? v : null);

export const adminFile = (dataDir) => path.join(dataDir, 'admin.json');
export const tenantFile = (dataDir, tenantId) => path.join(dataDir, 'tenants', tenantId, 'config.json');
export const portFile = (dataDir) => path.join(dataDir, 'server-port');

export function readAdminKey(dataDir) {
  return nonEmptyString(readJsonFile(adminFile(dataDir))?.apiKey);
}

export function readTenantKey(dataDir, tenantId) {
  return nonEmptyString(readJsonFile(tenantFile(dataDir, tenantId))?.apiKey);
}

// An existing admin.json is kept (the key survives restarts, as the supervisor expects);
// otherwise ADMIN_API_KEY from the launch environment, otherwise a new key.
export function chooseAdminKey(dataDir, fromEnv) {
  const existing = readAdminKey(dataDir);
  if (existing) return { key: existing, existed: true };
  return { key: fromEnv || generateNodeKey(), existed: false };
}

export function chooseTenantKey(dataDir, tenantId, fromEnv) {
  return fromEnv || readTenantKey(dataDir, tenantId) || generateNodeKey();
}

export function writeAdminFile(dataDir, key) {
  writeFileAtomic(adminFile(dataDir), JSON.stringify({ apiKey: key }, null, 2) + '\n', 0o600);
}

// Other members of an existing tenant config are preserved.
export function writeTenantFile(dataDir, tenantId, key) {
  const file = tenantFile(dataDir, tenantId);
  const previous = readJsonFile(file);
  const merged = previous && typeof previous === 'object' && !Array.isArray(previous) ? previous : {};
  writeFileAtomic(file, JSON.stringify({ ...merged, apiKey: key }, null, 2) + '\n', 0o600);
}

export function writePortFile(dataDir, port) {
  writeFileAtomic(portFile(dataDir), `${port}\n`);
}

// What the node was started with, for tests that check the supervisor's launch.
// Keys are not copied here; only whether they were given.
export function writeLaunchRecord(dataDir, config, env = process.env) {
  const names = [
    'HOST', 'PORT', 'TENANT_ID', 'TENANT_API_KEY', 'ADMIN_API_KEY', 'NODE_MODE', 'DATA_DIR', 'WORKSPACE',
    'VYAGENT_EXIT_WITH_PARENT', 'VYAGENT_PARENT_PID', 'NODE_ENV', 'VYAGENT_AUTO_UPDATE', 'VYAGENT_UPDATE_CHANNEL',
  ];
  const secret = new Set(['TENANT_API_KEY', 'ADMIN_API_KEY']);
  const launchEnv = {};
  for (const name of names) {
    if (env[name] === undefined) continue;
    launchEnv[name] = secret.has(name) ? `<set, ${env[name].length} chars>` : env[name];
  }
  const record = {
    pid: process.pid,
    ppid: process.ppid,
    cwd: process.cwd(),
    execPath: process.execPath,
    script: process.argv[1],
    argv: config.argv,
    startedAs: config.startedAs,
    env: launchEnv,
  };
  writeFileAtomic(path.join(dataDir, 'standin-launch.json'), JSON.stringify(record, null, 2) + '\n');
}

// The engine version: the knob, else the "version" of the package.json that the
// supervisor would read for the same script (its folder's parent, then the folder itself),
// so that by default the running and delivered versions agree.
export function readEngineVersion(scriptPath, override) {
  if (override) return override;
  if (scriptPath) {
    const dir = path.dirname(path.resolve(scriptPath));
    for (const candidate of [path.join(dir, '..', '..', 'package.json'), path.join(dir, '..', 'package.json')]) {
      const version = nonEmptyString(readJsonFile(candidate)?.version);
      if (version) return version.trim();
    }
  }
  return '0.0.0';
}
