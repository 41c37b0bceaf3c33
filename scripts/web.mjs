// The web app alone in a browser: serves the built app (portal/dist) on loopback and points it at a local
// node, the repository's stand-in by default. The page gets the same window globals the desktop program
// gives it (the node's address and keys), from a small script served beside the app.
//
//   node scripts/web.mjs [--port N] [--open]
//   VYAGENT_NODE_URL=http://127.0.0.1:8787 VYAGENT_NODE_KEY=<admin key> node scripts/web.mjs   (a real node)

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dist = path.join(root, 'portal', 'dist');
const GLOBALS_PATH = '/__vy_globals.js';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
  '.map': 'application/json',
};

function parseArgs(argv) {
  const options = { port: 8080, open: false };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--open') options.open = true;
    else if (argv[i] === '--port' && i + 1 < argv.length) options.port = Number(argv[++i]);
    else {
      console.error(`web: unknown argument ${argv[i]} (use --port N, --open)`);
      process.exit(2);
    }
  }
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
    console.error('web: --port needs a number from 0 to 65535');
    process.exit(2);
  }
  return options;
}

// The app's files by path; a page request for any other path gets the main page, so the app's router takes
// it. Nothing outside portal/dist is ever served.
function resolveFile(pathname, wantsPage) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  const relative = decoded.replace(/^\/+/, '') || 'index.html';
  const file = path.resolve(dist, relative);
  if (file.startsWith(dist + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile()) return file;
  const assets = decoded.lastIndexOf('/assets/');
  if (assets >= 0) {
    const asset = path.resolve(dist, decoded.slice(assets + 1));
    if (asset.startsWith(dist + path.sep) && fs.existsSync(asset) && fs.statSync(asset).isFile()) return asset;
  }
  return wantsPage ? path.join(dist, 'index.html') : null;
}

// The globals go first in <head>, before any of the page's own scripts read them.
function withGlobals(html) {
  const tag = `<script src="${GLOBALS_PATH}"></script>`;
  return /<head[^>]*>/i.test(html) ? html.replace(/<head[^>]*>/i, (head) => head + tag) : tag + html;
}

function globalsScript(node) {
  const globals = {
    __VY_HTTP__: node.url,
    __VY_API_KEY__: node.tenantKey ?? '',
    __VY_ADMIN_KEY__: node.adminKey ?? '',
    // The local console is the program's page: without this mode a browser gets the cloud pages instead.
    // Controls that need the program itself (file dialogs, the tray) work only under `make run`.
    __VY_MODE__: 'desktop',
    __VY_PLATFORM__: process.platform === 'win32' ? 'windows' : process.platform,
  };
  return `Object.assign(window, ${JSON.stringify(globals)});\n`;
}

function serve(node, port) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    if (url.pathname === GLOBALS_PATH) {
      res.writeHead(200, { 'Content-Type': TYPES['.js'], 'Cache-Control': 'no-store' });
      res.end(globalsScript(node));
      return;
    }
    const wantsPage = String(req.headers.accept ?? '').includes('text/html');
    const file = resolveFile(url.pathname, wantsPage);
    if (!file) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    let body = fs.readFileSync(file);
    if (path.extname(file) === '.html') body = Buffer.from(withGlobals(body.toString('utf8')));
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream',
      'Content-Length': body.length,
      'Cache-Control': 'no-store',
    });
    res.end(body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

async function localNode() {
  const url = process.env.VYAGENT_NODE_URL;
  if (url) {
    const key = process.env.VYAGENT_NODE_KEY ?? '';
    console.log(`web: using the node at ${url} (VYAGENT_NODE_URL)`);
    return { url: url.replace(/\/$/, ''), adminKey: key, tenantKey: key, stop: async () => {} };
  }
  const { startStandinNode } = await import(path.join(root, 'testing', 'standin-node', 'index.js'));
  const node = await startStandinNode();
  console.log(`web: started the repository's stand-in node at ${node.url} (data in ${node.dataDir})`);
  console.log('web: to use a real node instead, set VYAGENT_NODE_URL and VYAGENT_NODE_KEY');
  return node;
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  if (!fs.existsSync(path.join(dist, 'index.html'))) {
    console.error('web: portal/dist is missing; build the web app first (make portal)');
    process.exit(1);
  }
  const node = await localNode();
  let server;
  try {
    server = await serve(node, options.port);
  } catch (error) {
    await node.stop();
    console.error(`web: cannot listen on 127.0.0.1:${options.port}: ${error.message} (try --port 0)`);
    process.exit(1);
  }
  const address = `http://127.0.0.1:${server.address().port}/`;
  console.log(`web: the web app is at ${address} (Ctrl+C ends it and the node)`);
  if (options.open) spawn('xdg-open', [address], { stdio: 'ignore', detached: true }).on('error', () => {}).unref();

  const stop = async () => {
    server.close();
    await node.stop();
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((error) => {
  console.error(`web: ${error?.stack ?? error}`);
  process.exit(1);
});
