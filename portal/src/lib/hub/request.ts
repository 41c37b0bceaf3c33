import type { ErrorParams } from '../codedError';
import { AUTH_FAILURE_CODES } from './errorCodes';

// One request routine for every Hub call: the envelope, a time-out per try, retries for reads only, and
// the sign-out hook.

export const HUB_REQUEST_TIMEOUT_MS = 30_000;
export const HUB_GET_TRIES = 3;

/** A failed Hub call. `status` is absent for network failures, time-outs and unreadable answers. */
export class HubError extends Error {
  code?: string;
  status?: number;
  /** Fill the interface's text of a failure the client words itself (see lib/codedError). */
  params?: ErrorParams;
  constructor(message: string, opts: { code?: string; status?: number; params?: ErrorParams } = {}) {
    super(message);
    this.name = 'HubError';
    if (opts.code !== undefined) this.code = opts.code;
    if (opts.status !== undefined) this.status = opts.status;
    if (opts.params !== undefined) this.params = opts.params;
  }
}

export interface HubRequestOptions {
  method?: string;
  /** Sent as JSON. */
  body?: unknown;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

export interface AuthFailure {
  status?: number;
  code?: string;
}

let urlRewriter: ((url: string) => string) | null = null;
let authFailureHandler: ((failure: AuthFailure) => void) | null = null;

export function setHubUrlRewriter(rewrite: ((url: string) => string) | null): void {
  urlRewriter = rewrite;
}

export function rewriteHubUrl(url: string): string {
  return urlRewriter ? urlRewriter(url) : url;
}

export function setAuthFailureHandler(handler: ((failure: AuthFailure) => void) | null): void {
  authFailureHandler = handler;
}

export function isAuthFailure(error: unknown): boolean {
  if (!error || typeof error !== 'object') return false;
  const { status, code } = error as { status?: unknown; code?: unknown };
  return status === 401 || (typeof code === 'string' && AUTH_FAILURE_CODES.includes(code));
}

/** "?" + the members that hold a value (not undefined, null or ""), in member order; "" when none. */
export function buildQuery(params: Record<string, unknown>): string {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(params)) {
    if (value === undefined || value === null || value === '') continue;
    parts.push(encodeURIComponent(key) + '=' + encodeURIComponent(String(value)));
  }
  return parts.length ? '?' + parts.join('&') : '';
}

export function hubUrl(baseUrl: string, path: string): string {
  return rewriteHubUrl(baseUrl).replace(/\/$/, '') + path;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function timeoutSignal(): AbortSignal | undefined {
  const make = (AbortSignal as { timeout?: (ms: number) => AbortSignal }).timeout;
  return typeof make === 'function' ? make.call(AbortSignal, HUB_REQUEST_TIMEOUT_MS) : undefined;
}

function toHubError(e: unknown): HubError {
  if (e instanceof HubError) return e;
  const message = e instanceof Error ? e.message : String(e);
  return message ? new HubError(message) : new HubError('Hub 请求失败', { code: 'hub_request_failed' });
}

async function tryOnce<T>(url: string, init: RequestInit, path: string): Promise<T> {
  const res = await fetch(url, init);
  const text = await res.text();
  let body: unknown = null;
  if (text !== '') {
    try {
      body = JSON.parse(text);
    } catch {
      throw new HubError('Hub 响应非法（HTTP ' + res.status + '）', { code: 'bad_response', params: { status: res.status } });
    }
  }
  const envelope = body && typeof body === 'object' ? (body as { data?: unknown; error?: unknown }) : {};
  if (res.status >= 200 && res.status <= 299) return (envelope.data ?? null) as T;

  const err = envelope.error && typeof envelope.error === 'object' ? (envelope.error as Record<string, unknown>) : {};
  const message = typeof err.message === 'string' && err.message ? err.message : 'HTTP ' + res.status;
  const code = typeof err.code === 'string' ? err.code : undefined;
  const failure = new HubError(message, { code, status: res.status });
  // Sign-in forms show their own refusals; only a session-bound call means "signed out".
  if (authFailureHandler && !path.startsWith('/api/hub/auth/') && isAuthFailure(failure)) {
    try {
      authFailureHandler({ status: res.status, code });
    } catch {
      /* the handler's own failure must not hide the Hub's */
    }
  }
  throw failure;
}

/** Sends one Hub call and answers the envelope's `data` (null when the answer holds none). */
export async function hubRequest<T = unknown>(
  baseUrl: string,
  token: string | null,
  path: string,
  options: HubRequestOptions = {},
): Promise<T> {
  const method = (options.method ?? 'GET').toUpperCase();
  const hasBody = options.body !== undefined;
  const headers: Record<string, string> = {};
  if (hasBody) headers['Content-Type'] = 'application/json';
  Object.assign(headers, options.headers);
  if (token) headers['Authorization'] = 'Bearer ' + token;
  const url = hubUrl(baseUrl, path);
  // Only reads are repeated: a create or a payment must reach the Hub at most once from here.
  const tries = method === 'GET' ? HUB_GET_TRIES : 1;

  for (let attempt = 0; ; attempt++) {
    const init: RequestInit = { method, headers, signal: options.signal ?? timeoutSignal() };
    if (hasBody) init.body = JSON.stringify(options.body);
    try {
      return await tryOnce<T>(url, init, path);
    } catch (e) {
      // The caller's own abort reaches it unchanged and is never retried.
      if (options.signal?.aborted) throw e;
      const err = toHubError(e);
      const retryable = err.status === undefined || err.status >= 500;
      if (!retryable || attempt + 1 >= tries) throw err;
      await sleep(300 * 2 ** attempt + Math.random() * 200);
    }
  }
}
