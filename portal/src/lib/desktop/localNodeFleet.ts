// The local node's three link routes: its link status, enrolment into a Hub account and unlinking. These
// answers are read by status and raw body rather than through the node client's envelope rules, because
// the link flow needs the node's own refusal code and message exactly as sent.

import type { NodeClientOptions } from '../node/types';
import { getLocalNode } from './env';

/** The local node's link to a Hub account, as the node reports it. */
export interface FleetStatus {
  linked: boolean;
  nodeId: string;
  online: boolean;
  hubUrl?: string;
  gatewayUrl?: string;
}

export interface NodeAnswer {
  ok: boolean;
  status: number;
  /** The parsed JSON body; null when it was empty or not JSON. */
  body: any;
}

/** The node's base URL (no trailing "/") and the headers every link call carries. */
export function nodeEndpoint(node: NodeClientOptions): { base: string; headers: Record<string, string> } {
  return {
    base: node.descriptor.endpoint.replace(/\/$/, ''),
    headers: { Authorization: 'Bearer ' + (node.apiKey ?? '') },
  };
}

/** One call to the node; a network failure rejects, any answer resolves. */
export async function callNode(
  base: string,
  headers: Record<string, string>,
  method: 'GET' | 'POST',
  path: string,
  body?: unknown,
): Promise<NodeAnswer> {
  const init: RequestInit = { method, headers: { ...headers } };
  if (body !== undefined) {
    (init.headers as Record<string, string>)['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const res = await fetch(base + path, init);
  let text = '';
  try {
    text = await res.text();
  } catch {
    // A body that breaks off counts as none; the status still tells the outcome.
  }
  let parsed: any = null;
  if (text.trim() !== '') {
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = null;
    }
  }
  return { ok: res.status >= 200 && res.status <= 299, status: res.status, body: parsed };
}

/** The link status, or null when it cannot be read (network failure or a refusal). */
export async function readFleetStatus(base: string, headers: Record<string, string>): Promise<FleetStatus | null> {
  try {
    const answer = await callNode(base, headers, 'GET', '/api/v1/fleet/status');
    const data = answer.ok && answer.body && typeof answer.body === 'object' ? answer.body.data : null;
    return data && typeof data === 'object' ? (data as FleetStatus) : null;
  } catch {
    return null;
  }
}

/** The node's refusal as {code, message}: `error.code` when it is a text; the trimmed message, else "HTTP " + status. */
export function nodeRefusal(answer: NodeAnswer): { code?: string; message: string } {
  const error = answer.body && typeof answer.body === 'object' ? answer.body.error : undefined;
  const code = error && typeof error === 'object' && typeof error.code === 'string' ? (error.code as string) : undefined;
  const raw = error && typeof error === 'object' && typeof error.message === 'string' ? (error.message as string).trim() : '';
  return { code, message: raw !== '' ? raw : 'HTTP ' + answer.status };
}

/**
 * The id the Hub knows this computer's node by: what the node itself says (none while it is not linked), or,
 * when its link status cannot be read (a page holding only the tenant key), the id the desktop gave the page
 * as it loaded. Asked anew at each call, so a link, restart or reset of the node while the page is open
 * shows at once; null outside the desktop.
 */
export async function localDeviceId(): Promise<string | null> {
  const node = getLocalNode();
  if (!node) return null;
  const { base, headers } = nodeEndpoint(node);
  const status = base ? await readFleetStatus(base, headers) : null;
  if (!status) return node.descriptor.id;
  return status.linked === true && typeof status.nodeId === 'string' && status.nodeId !== '' ? status.nodeId : null;
}
