// The gateway transport: importing this module makes `createNodeClient` build "gateway" descriptors.

import { registerNodeTransport } from '../createNodeClient';
import { createGatewayNodeClient } from './createGatewayNodeClient';
// Remote nodes' file links try a peer-to-peer download first.
import '../p2p';

registerNodeTransport('gateway', createGatewayNodeClient);

export { createGatewayNodeClient, BACKFILL_BUFFER_LIMIT, type GatewayDiagnostics, type GatewayNodeClient } from './createGatewayNodeClient';
export { CLOCK_SKEW, GatewayCommandError, isClockSkewMessage } from './commandError';
export { gatewayHttpBase, registerPeerFileAttempt, type PeerFileAttempt, type PeerFileContext, type PeerFileRequest } from './fileLink';
