// The request routine of the HTTP transport: bearer key, optional project header, the node's reply
// envelope ({"data"} on success, {"error": {code, message}} with a non-2xx status on failure).

import { NodeApiError } from './errors';

export interface NodeRequestInit {
  method?: string;
  /** Serialised as JSON; absent means no body and no Content-Type. */
  body?: unknown;
  headers?: Record<string, string>;
}

export type NodeRequest = <T = any>(path: string, init?: NodeRequestInit, projectId?: string) => Promise<T>;

const errorMessage = (err: unknown): string =>
  err instanceof Error ? err.message : typeof err === 'string' ? err : String(err);

const nonEmptyText = (v: unknown): v is string => typeof v === 'string' && v !== '';

export function createNodeRequest(baseUrl: string, apiKey: string): NodeRequest {
  return async function request<T>(path: string, init: NodeRequestInit = {}, projectId?: string): Promise<T> {
    const headers: Record<string, string> = { Authorization: 'Bearer ' + apiKey };
    const hasBody = init.body !== undefined;
    if (hasBody) headers['Content-Type'] = 'application/json';
    if (projectId !== undefined && projectId !== null) headers['X-Project-Id'] = projectId;
    Object.assign(headers, init.headers);

    let status = 0;
    let text: string;
    try {
      const res = await fetch(baseUrl + path, {
        method: init.method ?? 'GET',
        headers,
        body: hasBody ? JSON.stringify(init.body) : undefined,
      });
      status = res.status;
      text = await res.text();
    } catch (err) {
      // No answer, or the answer broke off: either way the node could not be reached.
      throw new NodeApiError(0, 'network_error', '无法连接 ' + baseUrl + '：' + errorMessage(err), { url: baseUrl, reason: errorMessage(err) });
    }

    let body: any = null;
    if (text !== '') {
      try {
        body = JSON.parse(text);
      } catch {
        throw new NodeApiError(status, 'bad_response', '响应不是合法 JSON（HTTP ' + status + '）', { status });
      }
    }
    if (status < 200 || status > 299) {
      const error = body && typeof body === 'object' ? body.error : undefined;
      const code = error && typeof error === 'object' && nonEmptyText(error.code) ? error.code : 'http_error';
      const message = error && typeof error === 'object' && nonEmptyText(error.message) ? error.message : 'HTTP ' + status;
      throw new NodeApiError(status, code, message);
    }
    return (body && typeof body === 'object' ? body.data : undefined) as T;
  };
}
