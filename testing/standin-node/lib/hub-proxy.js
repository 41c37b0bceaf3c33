// /hub-proxy/<base64url of the Hub base URL, no "=">/<Hub path and query>
//
// The desktop page sends every Hub request through the local node. The stand-in forwards it (method,
// headers, body; the answer streamed back, so Hub event streams pass through) to the one Hub it is
// configured with: VYSTANDIN_HUB_URL (or /__standin/seed {hubUrl}, /__standin/config {hubUrl}).
//   - A page that encodes another Hub on the internet (the public Hub, a Hub typed at sign-in) reaches the
//     configured one instead: tests point the app at a stand-in Hub this way.
//   - A page that encodes another address on this machine is refused (403): the relay never becomes a way
//     to reach the other servers on loopback (a page server that holds the node's keys, another user's).
//   - With no Hub configured nothing is forwarded: 502 {"error": {"code": "hub_unreachable"}}.
// The request carries the page's own Hub token, not the node key (the client sends nothing else), so the
// relay cannot ask for the key. What it checks instead is the page: it answers, CORS included, only the
// app's own origins (the desktop's scheme and VYSTANDIN_APP_ORIGIN), and refuses a request that names any
// other; a caller outside a browser names none and reaches only the configured Hub, as it could directly.
// The browser's cookies for this machine are never passed on to a Hub.

import http from 'node:http';
import https from 'node:https';
import { HttpError, sendError } from './http-kit.js';
import { isLoopbackHost } from '../../loopback-host.js';

// Hop-by-hop headers, the page's own address, and its cookies: none of them passes the relay.
const NOT_FORWARDED = new Set([
  'connection', 'keep-alive', 'proxy-authenticate', 'proxy-authorization', 'te', 'trailer', 'transfer-encoding',
  'upgrade', 'host', 'origin', 'referer', 'cookie',
]);

/** The desktop program's pages come from its own scheme. */
export const DESKTOP_ORIGIN = 'vyagent://localhost';

/** Whether `origin` is one the app's pages are served from, the only pages that may use the relay. */
export const isAppOrigin = (ctx, origin) => origin === DESKTOP_ORIGIN || (ctx.knobs.appOrigins ?? []).includes(origin);

function decodeBase(encoded) {
  if (!/^[A-Za-z0-9_-]+$/.test(encoded)) throw new HttpError(400, 'bad_request', 'hub-proxy: the Hub address is not base64url');
  const text = Buffer.from(encoded, 'base64url').toString('utf8');
  let url;
  try {
    url = new URL(text);
  } catch {
    throw new HttpError(400, 'bad_request', 'hub-proxy: the encoded Hub address is not a URL');
  }
  if (!['http:', 'https:'].includes(url.protocol)) throw new HttpError(400, 'bad_request', 'hub-proxy: only http(s) Hubs');
  return url;
}

const onThisMachine = (url) => isLoopbackHost(url.host) || url.hostname === '0.0.0.0' || url.hostname === '[::]';

function targetBase(ctx, encodedBase) {
  const configured = ctx.knobs.hubUrl ? new URL(ctx.knobs.hubUrl) : null;
  if (!configured) {
    throw new HttpError(502, 'hub_unreachable', `hub-proxy: no Hub is configured for this node (set VYSTANDIN_HUB_URL), so ${encodedBase.origin} is not reached`);
  }
  if (onThisMachine(encodedBase) && encodedBase.origin !== configured.origin) {
    throw new HttpError(403, 'forbidden', `hub-proxy: this node forwards only to its Hub ${configured.origin}, not to ${encodedBase.origin}`);
  }
  return configured;
}

export function hubProxy(ctx, req, res, pathname, search) {
  const origin = req.headers.origin;
  if (origin !== undefined && !isAppOrigin(ctx, origin)) {
    throw new HttpError(403, 'forbidden', `hub-proxy: pages of ${origin} may not use this node's Hub relay`);
  }
  const rest = pathname.slice('/hub-proxy/'.length);
  const slash = rest.indexOf('/');
  const encoded = slash === -1 ? rest : rest.slice(0, slash);
  const hubPath = slash === -1 ? '' : rest.slice(slash);
  const base = targetBase(ctx, decodeBase(encoded));
  const target = new URL(base.href.replace(/\/+$/, '') + hubPath + search);

  const headers = {};
  for (const [name, value] of Object.entries(req.headers)) if (!NOT_FORWARDED.has(name)) headers[name] = value;
  const client = target.protocol === 'https:' ? https : http;
  const upstream = client.request(target, { method: req.method, headers }, (answer) => {
    res.statusCode = answer.statusCode;
    for (const [name, value] of Object.entries(answer.headers)) {
      if (NOT_FORWARDED.has(name) || name.startsWith('access-control-')) continue;
      res.setHeader(name, value);
    }
    res.flushHeaders();
    answer.pipe(res);
  });
  upstream.on('error', (err) => {
    if (res.headersSent) res.destroy();
    else sendError(res, 502, 'hub_unreachable', `无法连接 Hub：${err.message}`);
  });
  res.on('close', () => upstream.destroy());
  req.pipe(upstream);
}
