// The stand-in Hub as `make run` and `make web` start it when no Hub is named: the seeded accounts, without
// the test suite's control routes, with one stand-in node linked behind its gateway so that a device's
// console opens, and the sign-ins kept in its data folder so that a restart does not sign the user out.
//
//   node testing/standin-hub/dev.js --data <folder> [--port N]
//
// Prints "standin-hub: listening on <url>" once it answers. It ends on SIGTERM/SIGINT or
// when the process VYAGENT_PARENT_PID names is gone (the program that `make run` starts takes the script's
// process id). As a module, `startDevHub` does the same for scripts/web.mjs.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStandinHub, startNodeLink, SEED_USERS } from './index.js';
import { startStandinNode } from '../standin-node/index.js';
import { writeFileAtomic } from '../standin-node/lib/node-files.js';
import { endWithParent } from './process-end.js';

/** The port a development Hub asks for first, so the address a signed-in page keeps stays right. */
export const PREFERRED_PORT = 8790;
/** The seeded device whose console the linked node serves (every other online device opens it too). */
const LINKED_DEVICE = 'n_alice_desk';

export const DEV_ACCOUNTS = [
  { role: 'user', email: SEED_USERS.alice.email, password: SEED_USERS.alice.password },
  { role: 'administrator', email: SEED_USERS.admin.email, password: SEED_USERS.admin.password },
];

async function listenHub(port, staticDir) {
  const options = { testControls: false, staticDir };
  try {
    return await startStandinHub({ ...options, port });
  } catch (err) {
    if (err.code !== 'EADDRINUSE' || port === 0) throw err;
    return startStandinHub({ ...options, port: 0 });
  }
}

// Sign-ins are kept as token → user id; a token of a user the seed no longer has is dropped.
function keepSignIns(hub, file) {
  try {
    const kept = JSON.parse(fs.readFileSync(file, 'utf8'));
    for (const [token, userId] of Object.entries(kept)) {
      if (typeof token === 'string' && hub.store.users.some((u) => u.id === userId)) hub.store.tokens.set(token, userId);
    }
  } catch {
    // None kept yet, or unreadable: everyone signs in again.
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
 * Starts the Hub and answers once it listens; the linked device's node (or `node` {url, adminKey} when
 * given) and its link come up meanwhile (`device` settles when they have). With `staticDir` the Hub also
 * serves the built web app, as it does for a browser. Answers {url, device, stop()}.
 */
export async function startDevHub({ dataDir, port = PREFERRED_PORT, node = null, staticDir = null }) {
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const hub = await listenHub(port, staticDir);
  const stops = [() => hub.stop()];
  stops.unshift(keepSignIns(hub, path.join(dataDir, 'sign-ins.json')));
  let stopped = false;
  const device = (async () => {
    let target = node;
    if (!target) {
      const home = path.join(dataDir, 'device-' + LINKED_DEVICE);
      const own = await startStandinNode({ dataDir: home, workspace: path.join(home, 'VYAgent'), timeoutMs: 60_000 });
      stops.unshift(() => own.stop());
      if (stopped) return own.stop();
      target = { url: own.url, adminKey: own.adminKey };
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
  console.log('standin-hub: listening on ' + dev.url);
  dev.device.then(
    () => console.log(`standin-hub: device ${LINKED_DEVICE} linked to a stand-in node`),
    (err) => console.error(`standin-hub: no device console: ${err.message}`),
  );
  endWithParent(() => dev.stop());
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
