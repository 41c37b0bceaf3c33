// Peer-to-peer downloads of remote nodes' files: importing this module makes the gateway client's file
// links try a WebRTC data channel first.

import { registerPeerFileAttempt } from '../gateway/fileLink';
import { attemptPeerDownload, type AttemptDeps } from './attempt';

// A page may give the connection longer than the usual ICE time-out. The browser tests do: their node's peer
// is a pure-script WebRTC stack, which on a busy machine takes longer to connect than a real node does, and a
// gateway fallback there would say nothing about the page.
function iceTimeoutOfPage(): AttemptDeps {
  const ms = (globalThis as { __VY_P2P_ICE_TIMEOUT_MS__?: unknown }).__VY_P2P_ICE_TIMEOUT_MS__;
  return typeof ms === 'number' && Number.isFinite(ms) && ms > 0 ? { iceTimeoutMs: ms } : {};
}

registerPeerFileAttempt((context, request) => attemptPeerDownload(context, request, iceTimeoutOfPage()));

export { attemptPeerDownload, newP2pSessionId, P2P_MAX_BYTES, P2P_MIN_BYTES, type AttemptDeps } from './attempt';
export { countedFailures, failureKey, P2P_FAIL_PREFIX, P2P_FAILURE_LIMIT, P2P_FAILURE_WINDOW_MS, recordFailure } from './failures';
export { clearStunCache, stunServers, STUN_CACHE_MS } from './stun';
export { P2P_ICE_TIMEOUT_MS, P2P_READ_BYTES, P2P_READ_REPLY_MS, transferFile, type TransferOptions } from './transfer';
