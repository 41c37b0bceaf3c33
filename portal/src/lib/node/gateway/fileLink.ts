import type { FileLink } from '../types';

// File links of a remote node: the node issues a one-time ticket and the gateway serves the bytes at
// <gateway HTTP base>/f?t=<ticket>. A peer-to-peer download, when one is available, is tried first.

/** What a peer-to-peer download may use of the gateway client. */
export interface PeerFileContext {
  /** The descriptor's id (failure records are kept per node). */
  nodeId: string;
  /** The gateway's HTTP base (its STUN address is at /healthz). */
  httpBase: string;
  /** Queues one signalling message for the node; false when it was not sent. */
  sendSignal(session: string, kind: string, data: unknown): boolean;
  /** Registers the handler of one peer-to-peer session; the answer removes it. */
  onSignal(session: string, handler: (kind: string, data: unknown) => void): () => void;
}

export interface PeerFileRequest {
  projectId: string;
  path: string;
  ticket: string;
  size: number;
  mime: string;
}

/** Answers an object URL of the downloaded file, or null to use the gateway link. */
export type PeerFileAttempt = (context: PeerFileContext, request: PeerFileRequest) => Promise<string | null>;

let peerAttempt: PeerFileAttempt | null = null;

/** Installs the peer-to-peer download (its module calls this); null removes it. */
export function registerPeerFileAttempt(attempt: PeerFileAttempt | null): void {
  peerAttempt = attempt;
}

/** The gateway's HTTP origin for a ws: or wss: URL, else null. */
export function gatewayHttpBase(url: string): string | null {
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return null;
  }
  if (u.protocol !== 'ws:' && u.protocol !== 'wss:') return null;
  if (u.host === '') return null;
  return (u.protocol === 'wss:' ? 'https:' : 'http:') + '//' + u.host;
}

function pageOrigin(): string | undefined {
  const origin = (globalThis as { location?: { origin?: unknown } }).location?.origin;
  return typeof origin === 'string' && origin !== '' && origin !== 'null' ? origin : undefined;
}

export interface FileLinkDeps {
  url: string;
  ticket(projectId: string, payload: { path: string; origin?: string }): Promise<unknown>;
  peer(httpBase: string): PeerFileContext;
}

export async function gatewayFileLink(
  deps: FileLinkDeps,
  projectId: string,
  path: string,
  options: { direct?: boolean } = {},
): Promise<FileLink | null> {
  const base = gatewayHttpBase(deps.url);
  if (base === null) {
    console.warn('[fleet] ' + path + ' 无法从网关地址推导 HTTP 基址（' + deps.url + '），回退整文件下载');
    return null;
  }
  const answer = (await deps.ticket(projectId, { path, origin: pageOrigin() })) as Record<string, unknown> | null;
  const ticket = answer && typeof answer === 'object' ? answer.ticket : undefined;
  if (typeof ticket !== 'string' || ticket === '') {
    console.warn('[fleet] ' + path + ' 节点未返回文件票据，回退整文件下载');
    return null;
  }
  const mime = typeof answer!.mime === 'string' && answer!.mime !== '' ? answer!.mime : 'application/octet-stream';
  const size = Number(answer!.size) || 0;
  const rest = {
    mime,
    size,
    expires: Number(answer!.expires) || 0,
    etag: typeof answer!.etag === 'string' ? answer!.etag : '',
  };
  if (options.direct !== true && peerAttempt) {
    let url: string | null = null;
    try {
      url = await peerAttempt(deps.peer(base), { projectId, path, ticket, size, mime });
    } catch {
      url = null; // the attempt never fails the caller: the gateway link serves instead
    }
    if (url) return { url, ...rest, via: 'p2p' };
  }
  return { url: base + '/f?t=' + encodeURIComponent(ticket), ...rest, via: 'gateway' };
}
