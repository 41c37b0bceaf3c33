// Stand-in local node: a real HTTP server on 127.0.0.1 that tests of the native program
// and of the web app run against in place of the outside local agent server.
//
// START, exactly like the real sidecar:
//   child start:  node server.js
//     with HOST, PORT (0 = any free port), TENANT_ID, TENANT_API_KEY, ADMIN_API_KEY,
//     NODE_MODE, DATA_DIR, WORKSPACE, VYAGENT_EXIT_WITH_PARENT, VYAGENT_PARENT_PID
//   task start:   node server.js serve --host 127.0.0.1 --port N --data-dir D
//     (arguments win over the environment) with WORKSPACE, DATA_DIR, NODE_MODE,
//     TENANT_ID, TENANT_API_KEY, NODE_ENV, VYAGENT_AUTO_UPDATE, VYAGENT_UPDATE_CHANNEL
//   The native supervisor starts it with VYAGENT_NODE_BIN=<path of node> and
//   VYAGENT_SERVER_ENTRY=<path of this file>. Without a port it listens on 8787; without
//   a data folder it makes a temporary one; without a workspace it uses DATA_DIR/workspace.
//   It always listens on 127.0.0.1, whatever HOST says.
//
// FILES written into the data folder (each by temp file + rename; key files mode 0600):
//   admin.json                    {"apiKey": …}: kept when it exists with a key, else
//                                 ADMIN_API_KEY, else a new 64-hex-character key
//   tenants/<TENANT_ID>/config.json {"apiKey": …}: TENANT_API_KEY, else the existing one,
//                                 else a new key (other members of the file are kept)
//   server-port                   "<port>\n", written once it listens
//   standin-launch.json           pid, argv, cwd and the launch variables (keys masked),
//                                 for tests that check how the supervisor started it
//   fleet-link.json, machine-id   the link to a Hub account once enrolled (0600: it holds the
//                                 device's gateway credentials), taken up again at the next
//                                 start; this installation's name at the Hub (lib/fleet-link.js)
// It prints "standin-node: listening on http://127.0.0.1:<port>" when ready.
//
// ENDS when: SIGTERM/SIGINT; the process VYAGENT_PARENT_PID names has exited; without
// that variable, its own parent process changed (re-parented; VYSTANDIN_OUTLIVE_PARENT=1
// turns this off for starters that detach on purpose); or standard input is a pipe and
// closes. Shell commands and terminals it started are killed with it.
//
// FAILURE KNOBS (environment), so the supervisor's failure branches are reached for real:
//   VYSTANDIN_START_DELAY_MS=n    listen only after n ms (files other than server-port first)
//   VYSTANDIN_KEYS_DELAY_MS=n     write admin.json and the tenant config only after n ms
//   VYSTANDIN_HEALTH=ok|fail|wrong|text
//                                 /healthz answers 200 {"status":"ok"} | 503 {"status":"unavailable"}
//                                 | 200 {"status":"OK"} | 200 plain text "ok"
//   VYSTANDIN_FLEET=ok|deny       deny: /api/v1/fleet/* answers 401 even to the admin key
//                                 (a foreign server that looks healthy)
//   VYSTANDIN_DIE_AFTER_MS=n      exit with code 3 n ms after start (0: at once, before listening)
//   VYSTANDIN_VERSION=x.y.z       engine version of /api/v1/node/info; default: the "version"
//                                 of the package.json the supervisor would read for this script
//                                 (two folders up, then one), else "0.0.0"
//   VYSTANDIN_NO_TENANT=1         write no tenant config (TENANT_API_KEY still works as a key)
//   VYSTANDIN_NO_ADMIN_FILE=1     write no admin.json (the admin key still works)
//   VYSTANDIN_NO_PORT_FILE=1      write no server-port
//   VYSTANDIN_LISTEN_PORT=n       listen on n instead of the port it was given
//   VYSTANDIN_CHUNKED=1           JSON replies (health included) use chunked transfer encoding
// OTHER SETTINGS:
//   VYSTANDIN_HUB_URL=url         where /hub-proxy/ forwards (see lib/hub-proxy.js)
//   VYSTANDIN_APP_ORIGIN=o1,o2    origins the app is served from besides the desktop's scheme: the only pages
//                                 /hub-proxy/ answers (a browser test's or scripts/web's page server)
//   VYSTANDIN_GATEWAY_URL=url     gatewayUrl reported by the fleet status of a node started linked (below)
//   VYSTANDIN_LINKED_NODE_ID=id   start linked under that node id (to VYSTANDIN_HUB_URL), as after a link
//   VYSTANDIN_KEEPALIVE_MS=n      SSE keep-alive comment interval (default 8000)
//   VYSTANDIN_AGENT_STEP_MS=n     pause between the scripted agent's steps (default 30)
//   VYSTANDIN_SEED=default|empty  start with the two sample chats, or none
// Most knobs can also be changed at run time with POST /__standin/config.
//
// API for the web client: see the route modules in lib/routes/ (each documents the
// answers it chose where the client leaves the shape open), lib/agent.js for the scripted
// turn and its prompt markers, lib/routes/control.js for the test control routes.

import { readLaunchConfig } from './lib/launch-config.js';
import {
  chooseAdminKey, chooseTenantKey, writeAdminFile, writeTenantFile, writePortFile, writeLaunchRecord, readEngineVersion,
} from './lib/node-files.js';
import { watchParent } from './lib/parent-watch.js';
import { createApp } from './lib/app.js';
import fs from 'node:fs';

const log = (...args) => console.log('standin-node:', ...args);

function main() {
  let config;
  try {
    config = readLaunchConfig();
  } catch (err) {
    console.error(`standin-node: ${err.message}`);
    process.exit(2);
  }
  const { knobs } = config;
  if (knobs.dieAfterMs === 0) {
    log('VYSTANDIN_DIE_AFTER_MS=0: exiting at once');
    process.exit(3);
  }

  fs.mkdirSync(config.dataDir, { recursive: true });
  fs.mkdirSync(config.workspace, { recursive: true });

  const admin = chooseAdminKey(config.dataDir, config.adminKeyFromEnv);
  const tenantKey = chooseTenantKey(config.dataDir, config.tenantId, config.tenantKeyFromEnv);
  const writeKeys = () => {
    if (!knobs.noAdminFile && !admin.existed) writeAdminFile(config.dataDir, admin.key);
    if (!knobs.noTenant) writeTenantFile(config.dataDir, config.tenantId, tenantKey);
  };
  if (knobs.keysDelayMs > 0) setTimeout(writeKeys, knobs.keysDelayMs);
  else writeKeys();
  writeLaunchRecord(config.dataDir, config);

  const version = readEngineVersion(process.argv[1], knobs.version);
  const { server, ctx, close } = createApp(config, { version, keys: { admin: admin.key, tenant: tenantKey } });

  let ending = false;
  const shutdown = (reason, code = 0) => {
    if (ending) return;
    ending = true;
    log(`stopping: ${reason}`);
    close();
    setTimeout(() => process.exit(code), 50).unref();
  };
  process.on('SIGTERM', () => shutdown('SIGTERM'));
  process.on('SIGINT', () => shutdown('SIGINT'));
  process.on('exit', () => ctx.shell.shutdown());
  watchParent({ parentPid: config.parentPid, watchReparenting: !knobs.outliveParent, onGone: (reason) => shutdown(reason) });
  if (knobs.dieAfterMs) setTimeout(() => shutdown('VYSTANDIN_DIE_AFTER_MS elapsed', 3), knobs.dieAfterMs);

  if (!['127.0.0.1', 'localhost'].includes(config.host)) log(`HOST=${config.host} ignored: listening on 127.0.0.1 only`);
  const listen = () => {
    server.once('error', (err) => {
      console.error(`standin-node: cannot listen on 127.0.0.1:${knobs.listenPort ?? config.port}: ${err.message}`);
      process.exit(1);
    });
    server.listen(knobs.listenPort ?? config.port, '127.0.0.1', () => {
      const { port } = server.address();
      ctx.port = port;
      if (!knobs.noPortFile) writePortFile(config.dataDir, port);
      log(`listening on http://127.0.0.1:${port}`);
      log(`data dir ${config.dataDir}, workspace ${config.workspace}, engine ${version}, started as ${config.startedAs}`);
    });
  };
  if (knobs.startDelayMs > 0) setTimeout(listen, knobs.startDelayMs);
  else listen();
}

main();
