// Peer-to-peer downloads of remote nodes' files: importing this module makes the gateway client's file
// links try a WebRTC data channel first.

import { registerPeerFileAttempt } from '../gateway/fileLink';
import { attemptPeerDownload } from './attempt';

registerPeerFileAttempt((context, request) => attemptPeerDownload(context, request));

export { attemptPeerDownload, newP2pSessionId, P2P_MAX_BYTES, P2P_MIN_BYTES, type AttemptDeps } from './attempt';
export { countedFailures, failureKey, P2P_FAIL_PREFIX, P2P_FAILURE_LIMIT, P2P_FAILURE_WINDOW_MS, recordFailure } from './failures';
export { clearStunCache, stunServers, STUN_CACHE_MS } from './stun';
export { P2P_ICE_TIMEOUT_MS, P2P_READ_BYTES, P2P_READ_REPLY_MS, transferFile, type TransferOptions } from './transfer';
