// Small HTTP helpers: the Hub's envelope, a pattern router and body reading.

export class HubHttpError extends Error {
  constructor(status, code, message) {
    super(message);
    this.status = status;
    this.code = code;
  }
}

export const fail = (status, code, message) => {
  throw new HubHttpError(status, code, message);
};
export const notFound = (message = '不存在') => fail(404, 'not_found', message);
export const badRequest = (message, code = 'bad_request') => fail(400, code, message);

export function sendJson(res, status, body, extraHeaders = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text), ...extraHeaders });
  res.end(text);
}

const MAX_BODY = 16 * 1024 * 1024;

export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new HubHttpError(413, 'payload_too_large', '请求体过大'));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

export function parseJsonBody(buf) {
  if (!buf.length) return undefined;
  try {
    return JSON.parse(buf.toString('utf8'));
  } catch {
    throw new HubHttpError(400, 'bad_request', '请求体不是合法的 JSON');
  }
}

/**
 * Routes by method and a path pattern with ":name" segments. Each segment is decoded once, so an id that
 * arrives percent-encoded (as the client sends it) matches only its own segment.
 */
export function createRouter() {
  const routes = [];
  const add = (method, pattern, handler, options = {}) => {
    const keys = [];
    const source = pattern.replace(/:(\w+)/g, (_, k) => (keys.push(k), '([^/]+)'));
    routes.push({ method, re: new RegExp('^' + source + '$'), keys, handler, options });
  };
  const match = (method, path) => {
    for (const r of routes) {
      if (r.method !== method) continue;
      const m = r.re.exec(path);
      if (!m) continue;
      const params = {};
      try {
        r.keys.forEach((k, i) => (params[k] = decodeURIComponent(m[i + 1])));
      } catch {
        return { route: null, params: null, malformed: true };
      }
      return { route: r, params };
    }
    return null;
  };
  const verbs = {};
  for (const method of ['GET', 'POST', 'PUT', 'PATCH', 'DELETE']) verbs[method.toLowerCase()] = (p, h, o) => add(method, p, h, o);
  return { ...verbs, match };
}

/** Query helpers: whole numbers held within a range, texts trimmed. */
export function intParam(query, name, fallback, min, max = Infinity) {
  const raw = query.get(name);
  const n = raw === null || raw === '' ? NaN : Number(raw);
  const v = Number.isFinite(n) ? Math.trunc(n) : fallback;
  return Math.min(max, Math.max(min, v));
}

export function page(items, query, defLimit, maxLimit) {
  const limit = intParam(query, 'limit', defLimit, 1, maxLimit);
  const offset = intParam(query, 'offset', 0, 0);
  return { items: items.slice(offset, offset + limit), total: items.length };
}
