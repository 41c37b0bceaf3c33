import { readFile, stat } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';

// Serves the built web app from one folder, as the Hub does in a browser: unknown paths fall back to the
// main page so the app's own router can take them.

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.svg': 'image/svg+xml', '.png': 'image/png',
  '.ico': 'image/x-icon', '.woff2': 'font/woff2', '.wasm': 'application/wasm', '.map': 'application/json',
};

export async function serveStatic(root, pathname, res) {
  const base = resolve(root);
  let file = resolve(join(base, decodeURIComponent(pathname)));
  if (file !== base && !file.startsWith(base + sep)) return false;
  let info = await stat(file).catch(() => null);
  // The page refers to its files relatively ("./assets/…"), so a page opened at a deep route asks for them
  // below that route: they are the same files.
  const assets = pathname.lastIndexOf('/assets/');
  if ((!info || info.isDirectory()) && assets > 0) {
    const inAssets = resolve(join(base, decodeURIComponent(pathname.slice(assets))));
    if (inAssets.startsWith(base + sep)) {
      const found = await stat(inAssets).catch(() => null);
      if (found?.isFile()) {
        file = inAssets;
        info = found;
      }
    }
  }
  if (!info || info.isDirectory()) {
    file = join(base, extname(pathname) ? '\0missing' : 'index.html');
    info = await stat(file).catch(() => null);
    if (!info) return false;
  }
  const body = await readFile(file);
  res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Content-Length': body.length });
  res.end(body);
  return true;
}
