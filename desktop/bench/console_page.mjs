// The app's console as the references of the start-up and memory benchmarks see it: the built files over
// http from a loopback server, index.html carrying the same globals the program's pages get (the node's
// address and keys, the desktop mode), backed by a stand-in local node that keeps running. Without the
// globals a plain view shows the Hub's sign-in page, not the console the program shows.
//
// As a program (memory.sh): node console_page.mjs --dist portal/dist --standin testing/standin-node/server.js
//   prints the page's address on one line, then serves until it is ended (the node ends with it).
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer as createNetServer } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.png': 'image/png', '.woff2': 'font/woff2', '.wasm': 'application/wasm',
  '.ico': 'image/x-icon', '.webmanifest': 'application/manifest+json' };

export function freePort() {
  return new Promise((r) => {
    const s = createNetServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => r(port));
    });
  });
}

/** A stand-in node on a free port with known keys, answering /healthz; `stop()` ends it and removes its data. */
export async function startStandin(entry) {
  const port = await freePort();
  const dataDir = mkdtempSync(join(tmpdir(), 'vy-console-node-'));
  const keys = { tenant: 'bench-tenant-key', admin: 'bench-admin-key' };
  const child = spawn(process.execPath, [resolve(entry)], { stdio: 'ignore',
    env: { ...process.env, PORT: String(port), DATA_DIR: dataDir, TENANT_API_KEY: keys.tenant, ADMIN_API_KEY: keys.admin } });
  const http = `http://127.0.0.1:${port}`;
  for (const end = Date.now() + 30000; ; await new Promise((r) => setTimeout(r, 20))) {
    if (Date.now() > end) throw new Error('the stand-in node did not answer');
    try {
      if ((await fetch(`${http}/healthz`)).ok) break;
    } catch {}
  }
  return {
    http, keys, pid: child.pid,
    stop() {
      child.kill('SIGTERM');
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** The globals the program's start-up script gives its pages, for a node at `http` with `keys`. */
export function consoleGlobals(http, keys) {
  const q = JSON.stringify;
  return `window.__VY_HTTP__=${q(http)};window.__VY_API_KEY__=${q(keys.tenant)};window.__VY_ADMIN_KEY__=${q(keys.admin)};` +
    'window.__VY_MODE__="desktop";window.__VY_PLATFORM__="windows";';
}

/** Serves `dist` with index.html running `globals` before its own scripts; answers { url, close }. */
export async function serveConsole(dist, globals) {
  const root = resolve(dist);
  const index = readFileSync(join(root, 'index.html'), 'utf8').replace('<head>', `<head><script>${globals}</script>`);
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    if (path === '/' || path === '/index.html') {
      res.writeHead(200, { 'content-type': types['.html'] });
      res.end(index);
      return;
    }
    const file = join(root, path);
    try {
      if (!file.startsWith(root) || !statSync(file).isFile()) throw new Error('not a file');
      res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
      res.end(readFileSync(file));
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/index.html`, close: () => server.close() };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const args = {};
  for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
  const node = await startStandin(args.standin);
  const page = await serveConsole(args.dist, consoleGlobals(node.http, node.keys));
  const end = () => {
    node.stop();
    page.close();
    process.exit(0);
  };
  process.on('SIGTERM', end);
  process.on('SIGINT', end);
  console.log(`${page.url} ${node.pid}`);
}
