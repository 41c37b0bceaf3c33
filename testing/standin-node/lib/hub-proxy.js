// /hub-proxy/<base64url of the Hub base URL, no "=">/<Hub path and query>
//
// The desktop page sends every Hub request through the local node. The stand-in
// forwards it (method, headers, body; the answer streamed back, so Hub event streams
// pass through) to:
//   - the Hub named by VYSTANDIN_HUB_URL (or seeded with /__standin/seed {hubUrl}),
//     whatever base the page encoded: tests point the app at a stand-in Hub this way;
//   - else the encoded base itself, but only when it is a loopback http(s) address;
//   - else nothing: 502 {"error": {"code": "hub_unreachable"}}.
// The request carries the page's own Hub token, not the node key, so no node key is
// checked here and none is added.

import http from 'node:http';
import https from 'node:https';
import { HttpError, sendError } from './http-kit.js';

const HOP_BY_HOP = new Set([
  'connection', 'keep-alive', 'proxy-authenticate', 'proxy-authorization', 'te', 'trailer', 'transfer-encoding',
  'upgrade', 'host', 'origin', 'referer',
]);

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

const isLoopback = (url) => ['127.0.0.1', 'localhost', '[::1]'].includes(url.hostname);

export function hubProxy(ctx, req, res, pathname, search) {
  const rest = pathname.slice('/hub-proxy/'.length);
  const slash = rest.indexOf('/');
  const encoded = slash === -1 ? rest : rest.slice(0, slash);
  const hubPath = slash === -1 ? '' : rest.slice(slash);
  const encodedBase = decodeBase(encoded);
  const configured = ctx.knobs.hubUrl;
  let base;
  if (configured) base = new URL(configured);
  else if (isLoopback(encodedBase)) base = encodedBase;
  else {
    throw new HttpError(502, 'hub_unreachable', `hub-proxy: no Hub configured for ${encodedBase.origin} (set VYSTANDIN_HUB_URL)`);
  }
  const target = new URL(base.href.replace(/\/+$/, '') + hubPath + search);

  const headers = {};
  for (const [name, value] of Object.entries(req.headers)) if (!HOP_BY_HOP.has(name)) headers[name] = value;
  const client = target.protocol === 'https:' ? https : http;
  const upstream = client.request(target, { method: req.method, headers }, (answer) => {
    res.statusCode = answer.statusCode;
    for (const [name, value] of Object.entries(answer.headers)) {
      if (HOP_BY_HOP.has(name) || name.startsWith('access-control-')) continue;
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
