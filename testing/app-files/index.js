// The built web app's files as the Hub serves them to a browser, for every server here that serves the app
// (the stand-in Hub, scripts/web.mjs, the browser tests): files by path; the app's files also under any
// route in front of them, since the pages name them relatively ("./assets/…", "./favicon.png") and a page
// opened at a deep route asks for them below it; and the main page for any other page request, so that the
// app's own router takes the route. Nothing outside the app's folder is ever served.

import fs from 'node:fs';
import path from 'node:path';

export const APP_FILE_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
  '.map': 'application/json',
};

export const appFileType = (file) => APP_FILE_TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream';

/** A request wants a page when its Accept names HTML (a navigation), whatever its path looks like. */
export const wantsPage = (req) => String(req.headers.accept ?? '').includes('text/html');

const isFile = (file) => {
  try {
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
};

/** The file of `dist` that answers `pathname` (URL-encoded), or null. */
export function resolveAppFile(dist, pathname, page) {
  const root = path.resolve(dist);
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  const assets = decoded.lastIndexOf('/assets/');
  const candidates = [
    decoded.replace(/^\/+/, '') || 'index.html',
    assets >= 0 ? decoded.slice(assets + 1) : path.posix.basename(decoded),
  ];
  for (const relative of candidates) {
    const file = path.resolve(root, relative);
    if (file.startsWith(root + path.sep) && isFile(file)) return file;
  }
  return page && isFile(path.join(root, 'index.html')) ? path.join(root, 'index.html') : null;
}

/**
 * Answers a GET or HEAD for the app's files; false when nothing answers it. `transformPage(html)` may
 * change an HTML page's text on its way out.
 */
export function serveAppFile(dist, req, res, { transformPage = null, pathname = new URL(req.url, 'http://x').pathname } = {}) {
  if (req.method !== 'GET' && req.method !== 'HEAD') return false;
  const file = resolveAppFile(dist, pathname, wantsPage(req));
  if (!file) return false;
  let body = fs.readFileSync(file);
  if (transformPage && path.extname(file) === '.html') body = Buffer.from(transformPage(body.toString('utf8')));
  res.writeHead(200, { 'Content-Type': appFileType(file), 'Content-Length': body.length, 'Cache-Control': 'no-store' });
  res.end(req.method === 'HEAD' ? undefined : body);
  return true;
}
