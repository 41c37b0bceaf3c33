// Whether and how a remote node's file is fetched peer to peer: only files of 4 to 64 MiB, only while the
// file has fewer than two recent failures, only where the page has WebRTC. The answer is an object URL of
// the file, or null for the gateway link; the attempt never fails its caller.

import type { PeerFileContext, PeerFileRequest } from '../gateway/fileLink';
import { clearFailures, countedFailures, failureKey, P2P_FAILURE_LIMIT, recordFailure, type FailureStore } from './failures';
import { stunServers } from './stun';
import { transferFile, type TransferOptions } from './transfer';

export const P2P_MIN_BYTES = 4 * 1024 * 1024;
export const P2P_MAX_BYTES = 64 * 1024 * 1024;

/** "p2p_" and 16 hexadecimal characters of a random UUID, or 16 random base-36 characters without one. */
export function newP2pSessionId(): string {
  const uuid = (globalThis.crypto as Crypto | undefined)?.randomUUID?.();
  if (uuid) return 'p2p_' + uuid.replace(/-/g, '').slice(0, 16);
  let id = '';
  for (let i = 0; i < 16; i++) id += Math.floor(Math.random() * 36).toString(36);
  return 'p2p_' + id;
}

export interface AttemptDeps {
  storage?: FailureStore | null;
  now?: () => number;
  fetch?: typeof fetch;
  createPeer?: TransferOptions['createPeer'];
  hasWebRtc?: () => boolean;
  iceTimeoutMs?: number;
}

function localStore(): FailureStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export async function attemptPeerDownload(context: PeerFileContext, request: PeerFileRequest, deps: AttemptDeps = {}): Promise<string | null> {
  const now = deps.now ?? Date.now;
  const storage = deps.storage === undefined ? localStore() : deps.storage;
  const key = failureKey(context.nodeId, request.projectId, request.path);
  const hasWebRtc = deps.hasWebRtc ?? (() => typeof (globalThis as { RTCPeerConnection?: unknown }).RTCPeerConnection === 'function');
  if (request.size < P2P_MIN_BYTES || request.size > P2P_MAX_BYTES) return null;
  if (countedFailures(storage, key, now()) >= P2P_FAILURE_LIMIT) return null;
  if (!deps.createPeer && !hasWebRtc()) return null;

  const iceServers = await stunServers(context.httpBase || null, deps.fetch ?? globalThis.fetch?.bind(globalThis));
  const session = newP2pSessionId();
  let remove: (() => void) | null = null;
  let blob: Blob | null = null;
  try {
    blob = await transferFile(session, {
      ticket: request.ticket,
      size: request.size,
      mime: request.mime,
      iceServers,
      send: (kind, data) => void context.sendSignal(session, kind, data),
      subscribe: (handler) => (remove = context.onSignal(session, handler)),
      ...(deps.createPeer ? { createPeer: deps.createPeer } : {}),
      ...(deps.iceTimeoutMs !== undefined ? { iceTimeoutMs: deps.iceTimeoutMs } : {}),
    });
  } catch {
    blob = null;
  } finally {
    (remove as (() => void) | null)?.();
  }
  if (!blob) {
    recordFailure(storage, key, now());
    return null;
  }
  clearFailures(storage, key);
  return URL.createObjectURL(blob);
}
