// The gate in front of a page that holds the local node's keys (`scripts/web --desktop`). Its port is open
// to every local user and to every page the browser shows, so the page goes only to the browser that
// opened the address printed on the developer's terminal: that address carries a token made for this run,
// which the first request trades for a cookie (HttpOnly, SameSite=Strict) and leaves the address bar
// without. Whoever lacks both gets a short explanation, never the page.

import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';

const digest = (text) => createHash('sha256').update(text).digest();
// Digests of one length: the time a comparison takes says nothing of the token.
const sameToken = (given, token) => typeof given === 'string' && timingSafeEqual(digest(given), digest(token));

function cookieValue(req, name) {
  for (const part of String(req.headers.cookie ?? '').split(';')) {
    const eq = part.indexOf('=');
    if (eq > 0 && part.slice(0, eq).trim() === name) return part.slice(eq + 1).trim();
  }
  return null;
}

function refuse(res) {
  res.writeHead(403, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(
    'This page holds the local node\'s keys, so it is served only to the browser that opened the address\n' +
      'scripts/web printed on its terminal (it ends in "?token=..."). Open that address.\n',
  );
}

/**
 * A gate for the page server on `port`. `address(origin)` is the address to print; `admits(req, res)`
 * answers true when the request may be served, and otherwise has answered it itself (a refusal, or the
 * redirect that sets the cookie).
 */
export function createPageGate(port) {
  const token = randomBytes(24).toString('base64url');
  // Cookies do not tell ports apart: the name does, so two runs on two ports keep their own.
  const cookie = `vy_desktop_page_${port}`;
  return {
    address: (origin) => `${origin}/?token=${token}`,
    admits(req, res) {
      const url = new URL(req.url, 'http://127.0.0.1');
      const given = url.searchParams.get('token');
      if (given !== null) {
        if (!sameToken(given, token)) {
          refuse(res);
          return false;
        }
        url.searchParams.delete('token');
        res.writeHead(303, {
          Location: url.pathname + url.search,
          'Set-Cookie': `${cookie}=${token}; HttpOnly; SameSite=Strict; Path=/`,
          'Cache-Control': 'no-store',
        });
        res.end();
        return false;
      }
      if (!sameToken(cookieValue(req, cookie), token)) {
        refuse(res);
        return false;
      }
      // Nor may another site show the console in a frame of its own and steer the clicks on it.
      res.setHeader('X-Frame-Options', 'DENY');
      res.setHeader('Content-Security-Policy', "frame-ancestors 'none'");
      return true;
    },
  };
}
