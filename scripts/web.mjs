// The web app alone in a browser, as a browser user meets it: the Hub serves the page and the app signs in
// there; the Hub's devices are reached through its gateway.
//
//   node scripts/web.mjs [--port N] [--open] [--desktop]
//
// - No VYAGENT_HUB_URL: the repository's stand-in Hub (its seeded accounts) serves the built app on the
//   port (8080 by default, another free one when that is taken), with a stand-in node linked behind its
//   gateway as one of the seeded devices. Its data is kept in build/standin-home.
// - VYAGENT_HUB_URL names a real Hub: the app is served here and its Hub requests are passed on to that Hub,
//   so that the page's own origin is its Hub, as when the Hub serves it.
// - --desktop: the page as the desktop program's main window gets it instead (the local console, with the
//   node's address and keys in the window globals), against the stand-in node or the node that
//   VYAGENT_NODE_URL and VYAGENT_NODE_KEY name; it signs in to the same Hub through the node. Since the page
//   holds the keys, it is served only to the browser that opens the printed address, which carries a token
//   made for this run (see web-page-gate.mjs). Controls that need the program itself (file dialogs, the
//   tray) work only under `make run`.
// VYAGENT_NODE_URL and VYAGENT_NODE_KEY also name the node behind the stand-in Hub's device.

import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { serveAppFile } from '../testing/app-files/index.js';
import { refuseForeignHost } from '../testing/loopback-host.js';
import { createPageGate } from './web-page-gate.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dist = path.join(root, 'portal', 'dist');
// Where the stand-ins keep their data (the tests name a folder of their own).
const standinHome = process.env.VYAGENT_STANDIN_HOME || path.join(root, 'build', 'standin-home');
// What a Hub answers besides its pages: its API and its download manifest.
const HUB_PATHS = ['/api/', '/downloads/'];

function parseArgs(argv) {
  const options = { port: 8080, open: false, desktop: false };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--open') options.open = true;
    else if (argv[i] === '--desktop') options.desktop = true;
    else if (argv[i] === '--port' && i + 1 < argv.length) options.port = Number(argv[++i]);
    else {
      console.error(`web: unknown argument ${argv[i]} (use --port N, --open, --desktop)`);
      process.exit(2);
    }
  }
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
    console.error('web: --port needs a number from 0 to 65535');
    process.exit(2);
  }
  return options;
}

function givenNode() {
  const url = process.env.VYAGENT_NODE_URL;
  if (!url) return null;
  const key = process.env.VYAGENT_NODE_KEY ?? '';
  return { url: url.replace(/\/$/, ''), adminKey: key, tenantKey: key, stop: async () => {}, given: true };
}

// The globals go first in <head>, before any of the page's own scripts read them. They hold the node's keys,
// so they travel inside the page itself: a script address would let a page of any other site include it
// and read them, while the page's own text is readable by its own origin only.
function withGlobals(html, script) {
  const tag = `<script>${script}</script>`;
  return /<head[^>]*>/i.test(html) ? html.replace(/<head[^>]*>/i, (head) => head + tag) : tag + html;
}

function globalsScript(node, hubUrl) {
  const globals = {
    __VY_HTTP__: node.url,
    __VY_API_KEY__: node.tenantKey ?? '',
    __VY_ADMIN_KEY__: node.adminKey ?? '',
    __VY_MODE__: 'desktop',
    __VY_PLATFORM__: process.platform === 'win32' ? 'windows' : process.platform,
    __VY_HUB_URL__: hubUrl,
  };
  // "<" escaped, so no value can close the script element it is written into.
  return `Object.assign(window, ${JSON.stringify(globals).replace(/</g, '\\u003c')});`;
}

// Passes a request on to the Hub as it came, and its answer back as it comes (event streams included).
function proxyToHub(hubUrl, req, res) {
  const target = new URL(req.url, hubUrl);
  const client = target.protocol === 'https:' ? https : http;
  const headers = { ...req.headers, host: target.host };
  delete headers.origin;
  delete headers.referer;
  // The browser's cookies for 127.0.0.1 (another local page server's among them) are not the Hub's.
  delete headers.cookie;
  const upstream = client.request(target, { method: req.method, headers }, (answer) => {
    res.writeHead(answer.statusCode ?? 502, answer.headers);
    answer.pipe(res);
  });
  upstream.on('error', (error) => {
    if (res.headersSent) return res.destroy();
    res.writeHead(502, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ error: { code: 'hub_unreachable', message: `cannot reach ${hubUrl}: ${error.message}` } }));
  });
  res.on('close', () => upstream.destroy());
  req.pipe(upstream);
}

function listen(handler, port) {
  const server = http.createServer((req, res) => refuseForeignHost(req, res) || handler(req, res));
  const attempt = (p) =>
    new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(p, '127.0.0.1', () => resolve(server));
    });
  // A taken port is no reason to stop: another free one serves as well, and its address is printed.
  return attempt(port).catch((error) => {
    if (error.code !== 'EADDRINUSE' || port === 0) throw error;
    return attempt(0);
  });
}

function notFound(res) {
  res.writeHead(404, { 'Content-Type': 'text/plain' });
  res.end('not found');
}

// The stand-in node relays the page's Hub requests to `hubUrl` only, and only for pages of `appOrigin`.
async function startNode({ hubUrl, appOrigin }) {
  const given = givenNode();
  if (given) {
    console.log(`web: using the node at ${given.url} (VYAGENT_NODE_URL)`);
    return given;
  }
  const { startStandinNode } = await import('../testing/standin-node/index.js');
  const dataDir = path.join(standinHome, 'web-node');
  const env = { VYSTANDIN_HUB_URL: hubUrl, VYSTANDIN_APP_ORIGIN: appOrigin };
  const node = await startStandinNode({ dataDir, workspace: path.join(dataDir, 'VYAgent'), env, timeoutMs: 60_000 });
  console.log(`web: started the repository's stand-in node at ${node.url} (data in ${node.dataDir})`);
  console.log('web: to use a real node instead, set VYAGENT_NODE_URL and VYAGENT_NODE_KEY');
  return node;
}

async function startHub({ port, serveApp }) {
  const named = process.env.VYAGENT_HUB_URL;
  if (named) {
    console.log(`web: Hub ${named.replace(/\/$/, '')} (VYAGENT_HUB_URL)`);
    return { url: named.replace(/\/$/, ''), named: true, stop: async () => {} };
  }
  const { startDevHub, accountLines } = await import('../testing/standin-hub/dev.js');
  const hub = await startDevHub({ dataDir: path.join(standinHome, 'hub'), port, node: givenNode(), staticDir: serveApp ? dist : null });
  hub.device.catch((error) => console.error(`web: the stand-in Hub's device console is not available: ${error.message}`));
  console.log(`web: Hub: the repository's stand-in Hub at ${hub.url}; for a real Hub set VYAGENT_HUB_URL. Sign in as:`);
  for (const line of accountLines(hub)) console.log(line.replace(/^standin-hub: /, 'web:   '));
  return { url: hub.url, named: false, stop: () => hub.stop() };
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  // The stand-ins' keys, passwords and chats live there: the developer's alone.
  fs.mkdirSync(standinHome, { recursive: true, mode: 0o700 });
  fs.chmodSync(standinHome, 0o700);
  if (!fs.existsSync(path.join(dist, 'index.html'))) {
    console.error('web: portal/dist is missing; build the web app first (make portal)');
    process.exit(1);
  }
  const stops = [];
  let address;
  try {
    if (options.desktop) {
      // Listening first: the node is told the page's origin, the only one its Hub relay answers.
      let serve = null;
      const server = await listen((req, res) => (serve ? serve(req, res) : notFound(res)), options.port);
      stops.push(() => server.close());
      const port = server.address().port;
      const origin = `http://127.0.0.1:${port}`;
      const hub = await startHub({ port: 0, serveApp: false });
      stops.push(() => hub.stop());
      const node = await startNode({ hubUrl: hub.url, appOrigin: origin });
      stops.push(() => node.stop());
      const globals = globalsScript(node, hub.url);
      const gate = createPageGate(port);
      serve = (req, res) => {
        if (!gate.admits(req, res)) return;
        if (!serveAppFile(dist, req, res, { transformPage: (html) => withGlobals(html, globals) })) notFound(res);
      };
      address = gate.address(origin);
      console.log(`web: the desktop's page (the local console) is at ${address}`);
      console.log('web: (it holds the node\'s keys: only a browser that opens this address, token included, gets it)');
    } else {
      const hub = await startHub({ port: options.port, serveApp: true });
      stops.push(() => hub.stop());
      if (hub.named) {
        const server = await listen((req, res) => {
          const { pathname } = new URL(req.url, 'http://localhost');
          if (HUB_PATHS.some((p) => pathname.startsWith(p))) proxyToHub(hub.url, req, res);
          else if (!serveAppFile(dist, req, res)) notFound(res);
        }, options.port);
        stops.push(() => server.close());
        address = `http://127.0.0.1:${server.address().port}/`;
      } else {
        address = hub.url + '/';
      }
      console.log(`web: the web app is at ${address} (Ctrl+C ends it)`);
    }
  } catch (error) {
    for (const stop of stops.reverse()) await stop();
    console.error(`web: cannot start: ${error.message}`);
    process.exit(1);
  }
  if (options.open) spawn('xdg-open', [address], { stdio: 'ignore', detached: true }).on('error', () => {}).unref();

  let ending = false;
  const stop = async () => {
    if (ending) return;
    ending = true;
    for (const s of stops.reverse()) await s();
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((error) => {
  console.error(`web: ${error?.stack ?? error}`);
  process.exit(1);
});
