// The stand-in Hub as `make run` and `make web` start it when no Hub is named: the seeded accounts, without
// the test suite's control routes, with one stand-in node linked behind its gateway so that a device's
// console opens, and the sign-ins kept in its data folder so that a restart does not sign the user out.
//
//   node testing/standin-hub/dev.js --data <folder> [--port N]
//
// Prints the accounts to sign in with (their passwords made for this installation, kept in accounts.json in
// the data folder), then "standin-hub: listening on <url>" once it answers. It ends on SIGTERM/SIGINT or
// when the process VYAGENT_PARENT_PID names is gone (the program that `make run` starts takes the script's
// process id). As a module, `startDevHub` does the same for scripts/web.mjs.

import { randomBytes } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStandinHub, startNodeLink, SEED_USERS } from './index.js';
import { keepHubStore } from './keep-store.js';
import { hashPassword } from './store.js';
import { startStandinNode } from '../standin-node/index.js';
import { readKeptFile, setAside } from '../standin-node/lib/kept-file.js';
import { removeTornTemps, writeFileAtomic } from '../standin-node/lib/node-files.js';
import { endWithParent } from './process-end.js';

/** The port a development Hub asks for first, so the address a signed-in page keeps stays right. */
export const PREFERRED_PORT = 8790;
/** The seeded device whose console the linked node serves (every other online device opens it too). */
const LINKED_DEVICE = 'n_alice_desk';

/** The accounts a developer signs in with (the README names them); their passwords are the installation's. */
export const DEV_ACCOUNTS = [
  { role: 'user', email: SEED_USERS.alice.email },
  { role: 'administrator', email: SEED_USERS.admin.email },
];
/** Where a development Hub keeps its seeded accounts' passwords, in its data folder. */
export const PASSWORDS_FILE = 'accounts.json';
// It holds three passwords: anything near this size is not a file the Hub wrote.
const MAX_PASSWORDS_BYTES = 1024 * 1024;
/** Where it keeps the sign-ins (token → user id), so that a restart signs nobody out. */
export const SIGN_INS_FILE = 'sign-ins.json';
// Far above the sign-ins of years of development, and small enough to read at once.
const MAX_SIGN_INS_BYTES = 16 * 1024 * 1024;

// The passwords kept in `file` ({} when there are none); a damaged or oversized file is set aside, and
// anything there that is not a regular file is refused: someone put it there, and the developer decides.
function readPasswordsFile(file) {
  const damaged = (err) => {
    const aside = setAside(file);
    console.error(`standin-hub: ${file} could not be read (${err.message}); set aside as ${aside}, new passwords made`);
    return {};
  };
  let text;
  try {
    text = readKeptFile(file, MAX_PASSWORDS_BYTES);
  } catch (err) {
    if (err.code === 'ENOTREG') throw new Error(`${file} is not a regular file (${err.message}); move it away`);
    return damaged(err);
  }
  if (text === null) return {};
  try {
    const parsed = JSON.parse(text);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('not an object');
    return parsed;
  } catch (err) {
    return damaged(err);
  }
}

/**
 * The seeded accounts' passwords for this installation: made at the first start, then read back, so that
 * nobody who merely reaches the port can sign in with a password published in the repository. The file
 * is the developer's alone (0600); a damaged one is set aside and new passwords are made.
 */
export function installationPasswords(dataDir) {
  const file = path.join(dataDir, PASSWORDS_FILE);
  removeTornTemps(file);
  const kept = readPasswordsFile(file);
  const passwords = {};
  for (const { email } of Object.values(SEED_USERS)) {
    const given = kept[email];
    passwords[email] = typeof given === 'string' && given.length >= 12 ? given : randomBytes(12).toString('base64url');
  }
  const made = JSON.stringify(passwords) !== JSON.stringify(kept);
  if (made || (fs.statSync(file).mode & 0o077) !== 0) writeFileAtomic(file, JSON.stringify(passwords, null, 2) + '\n', 0o600);
  return { file, passwords, made };
}

function setSeedPasswords(store, passwords) {
  for (const user of store.users) if (passwords[user.email] && SEED_EMAILS.has(user.email)) user.passwordHash = hashPassword(passwords[user.email]);
}
const SEED_EMAILS = new Set(Object.values(SEED_USERS).map((u) => u.email));

/** What the terminal shows at each start: the accounts, their passwords and where they are kept. */
export function accountLines({ accounts, passwordsFile }) {
  return [
    ...accounts.map((a) => `standin-hub: ${a.role}: ${a.email} / ${a.password}`),
    `standin-hub: (these passwords are made for this installation and kept in ${passwordsFile})`,
  ];
}

async function listenHub(port, staticDir, passwords, keep) {
  const options = { testControls: false, staticDir, passwords, beforeListen: (store) => keep.restore(store), onStoreChange: () => keep.save() };
  try {
    return await startStandinHub({ ...options, port });
  } catch (err) {
    if (err.code !== 'EADDRINUSE' || port === 0) throw err;
    return startStandinHub({ ...options, port: 0 });
  }
}

/**
 * Keeps the sign-ins as token → user id in `file`: read back at start (a token of a user the seed no longer
 * has is dropped; an unusable file is set aside and everyone signs in again), written a moment after each
 * change. What a killed save left behind is removed first, as for the passwords and the Hub's data. Answers the function that stops the writing.
 */
export function keepSignIns(hub, file) {
  removeTornTemps(file);
  try {
    const text = readKeptFile(file, MAX_SIGN_INS_BYTES);
    const kept = text === null ? {} : JSON.parse(text);
    if (!kept || typeof kept !== 'object' || Array.isArray(kept)) throw new Error('not an object');
    for (const [token, userId] of Object.entries(kept)) {
      if (hub.store.users.some((u) => u.id === userId)) hub.store.tokens.set(token, userId);
    }
  } catch (err) {
    let where = 'could not be set aside';
    try {
      where = 'set aside as ' + setAside(file);
    } catch (failure) {
      where += ': ' + failure.message;
    }
    console.error(`standin-hub: ${file} is unusable (${err.message}); ${where}, everyone signs in again`);
  }
  let last = JSON.stringify(Object.fromEntries(hub.store.tokens));
  const timer = setInterval(() => {
    const now = JSON.stringify(Object.fromEntries(hub.store.tokens));
    if (now === last) return;
    last = now;
    try {
      writeFileAtomic(file, now, 0o600);
    } catch (err) {
      console.error(`standin-hub: cannot keep the sign-ins: ${err.message}`);
    }
  }, 1000);
  timer.unref();
  return () => clearInterval(timer);
}

/**
 * The Hub lists the chats of its online devices, and its one stand-in node serves every device's console:
 * at the node's first start it gets those projects (folders in its workspace) and chats (a finished turn
 * each, or a failed one), and the Hub's records follow what the node holds, so that every chat the Hub
 * lists opens.
 */
async function seedDeviceChats(store, node) {
  const devices = store.nodes.filter((n) => n.online && n.sessions.length > 0);
  const statusOf = (x) => (x.status === 'error' ? 'error' : 'completed');
  const roots = new Map(((await node.request('GET', '/api/v1/projects')).body?.data ?? []).map((p) => [p.id, p.workspaceRoot]));
  const projects = devices.flatMap((d) => d.projects).filter((p) => !roots.has(p.id));
  for (const p of projects) roots.set(p.id, path.join(node.workspace, path.basename(p.workspaceRoot) || p.id));
  const sessions = devices.flatMap((d) => d.sessions).filter((x) => projects.some((p) => p.id === x.projectId));
  const seeded = projects.length === 0 ? { status: 200 } : await node.request('POST', '/__standin/seed', {
    body: {
      projects: projects.map((p) => ({ id: p.id, name: p.name, workspaceRoot: roots.get(p.id) })),
      sessions: sessions.map((x) => ({
        sessionId: x.sessionId,
        projectId: x.projectId,
        name: x.name,
        status: statusOf(x),
        turns: [{ input: x.lastUserMessage ?? x.name ?? '', reply: statusOf(x) === 'error' ? '运行出错：找不到训练数据。' : '好的，已经处理完了。', status: statusOf(x) }],
      })),
    },
  });
  if (seeded.status !== 200) throw new Error(`the device's chats could not be made on its node (HTTP ${seeded.status})`);
  for (const d of devices) {
    for (const p of d.projects) if (roots.has(p.id)) p.workspaceRoot = roots.get(p.id);
    for (const x of d.sessions) if (roots.has(x.projectId)) x.status = statusOf(x);
  }
}

/**
 * Starts the Hub and answers once it listens; the linked device's node (or `node` {url, adminKey} when
 * given) and its link come up meanwhile (`device` settles when they have). With `staticDir` the Hub also
 * serves the built web app, as it does for a browser. Answers {url, device, stop()}.
 */
export async function startDevHub({ dataDir, port = PREFERRED_PORT, node = null, staticDir = null }) {
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  fs.chmodSync(dataDir, 0o700);
  const { file: passwordsFile, passwords, made } = installationPasswords(dataDir);
  const keep = {
    kept: null,
    restore(store) {
      this.kept = keepHubStore(store, dataDir);
      // Passwords made anew (their file was gone) replace what the kept data holds for the seeded accounts.
      if (this.kept.restored && made) setSeedPasswords(store, passwords);
    },
    save() {
      this.kept?.save();
    },
  };
  const hub = await listenHub(port, staticDir, passwords, keep);
  const stops = [() => hub.stop(), () => keep.kept?.stop()];
  stops.unshift(keepSignIns(hub, path.join(dataDir, SIGN_INS_FILE)));
  let stopped = false;
  const device = (async () => {
    let target = node;
    if (!target) {
      const home = path.join(dataDir, 'device-' + LINKED_DEVICE);
      const own = await startStandinNode({ dataDir: home, workspace: path.join(home, 'VYAgent'), timeoutMs: 60_000 });
      stops.unshift(() => own.stop());
      if (stopped) return own.stop();
      target = { url: own.url, adminKey: own.adminKey };
      await seedDeviceChats(hub.store, own);
      keep.save();
    }
    const link = await startNodeLink({
      nodeId: LINKED_DEVICE, nodeUrl: target.url, nodeKey: target.adminKey, publishFile: hub.registerFileTicket,
    });
    stops.unshift(() => link.close());
    if (stopped) return link.close();
    hub.configure({ nodeUrl: link.url });
  })();
  return {
    url: hub.url,
    accounts: DEV_ACCOUNTS.map((a) => ({ ...a, password: passwords[a.email] })),
    passwordsFile,
    device,
    async stop() {
      stopped = true;
      await device.catch(() => undefined);
      for (const stop of stops) await stop();
    },
  };
}

async function main() {
  const args = process.argv.slice(2);
  const value = (name) => {
    const i = args.indexOf(name);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : null;
  };
  const dataDir = value('--data');
  if (!dataDir) {
    console.error('usage: node testing/standin-hub/dev.js --data <folder> [--port N]');
    process.exit(2);
  }
  const port = value('--port') === null ? PREFERRED_PORT : Number(value('--port'));
  let dev;
  try {
    dev = await startDevHub({ dataDir: path.resolve(dataDir), port });
  } catch (err) {
    console.error(`standin-hub: cannot start: ${err.message}`);
    process.exit(1);
  }
  // The accounts first: a starter that waits for the address has them by then.
  for (const line of accountLines(dev)) console.log(line);
  console.log('standin-hub: listening on ' + dev.url);
  dev.device.then(
    () => console.log(`standin-hub: device ${LINKED_DEVICE} linked to a stand-in node`),
    (err) => console.error(`standin-hub: no device console: ${err.message}`),
  );
  endWithParent(() => dev.stop());
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
