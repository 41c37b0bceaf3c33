// Small helpers shared by every route: the reply envelope, request bodies and errors.
//
// Every JSON reply is {"data": …}; a failure is a non-2xx status with
// {"error": {"code", "message"}}. Handlers throw HttpError and the app turns it
// into the envelope, so no handler writes an error body by hand.

export class HttpError extends Error {
  constructor(status, code, message) {
    super(message);
    this.status = status;
    this.code = code;
  }
}

export const badRequest = (message) => new HttpError(400, 'bad_request', message);
export const notFound = (message) => new HttpError(404, 'not_found', message);
export const conflict = (code, message) => new HttpError(409, code, message);

// Replies may be sent chunked (two writes, no Content-Length) so that clients
// which must handle both framings, like the supervisor's loopback client, meet both.
export function sendJson(res, status, body, { chunked = false } = {}) {
  if (res.headersSent) {
    res.end();
    return;
  }
  const text = JSON.stringify(body);
  res.statusCode = status;
  res.setHeader('Content-Type', 'application/json; charset=utf-8');
  res.setHeader('Cache-Control', 'no-store');
  if (chunked && text.length > 1) {
    const cut = Math.floor(text.length / 2);
    res.write(text.slice(0, cut));
    res.end(text.slice(cut));
    return;
  }
  res.end(text);
}

export function sendData(res, data, opts) {
  sendJson(res, 200, { data: data === undefined ? null : data }, opts);
}

export function sendError(res, status, code, message, opts) {
  sendJson(res, status, { error: { code, message } }, opts);
}

const MAX_BODY_BYTES = 64 * 1024 * 1024; // uploads arrive as Base64 JSON; 10 MB files fit

export function readBody(req, limit = MAX_BODY_BYTES) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new HttpError(413, 'payload_too_large', `request body exceeds ${limit} bytes`));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// An empty body reads as {} so that "no body" routes (interrupt, resume, unlink) accept both.
export async function readJson(req) {
  const raw = await readBody(req);
  if (raw.length === 0) return {};
  try {
    return JSON.parse(raw.toString('utf8'));
  } catch {
    throw badRequest('request body is not valid JSON');
  }
}

export function requireObject(body) {
  if (!body || typeof body !== 'object' || Array.isArray(body)) {
    throw badRequest('request body must be a JSON object');
  }
  return body;
}

export function requireString(body, name, { allowEmpty = false } = {}) {
  const value = body[name];
  if (typeof value !== 'string' || (!allowEmpty && value.trim() === '')) {
    throw badRequest(`"${name}" must be a ${allowEmpty ? '' : 'non-empty '}string`);
  }
  return value;
}

export function requireStringList(body, name) {
  const value = body[name];
  if (!Array.isArray(value) || value.some((v) => typeof v !== 'string')) {
    throw badRequest(`"${name}" must be a list of strings`);
  }
  return value;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
