export { createNodeClient, registerNodeTransport, type NodeTransportFactory } from './createNodeClient';
export { createHttpNodeClient } from './httpClient';
export { NodeApiError } from './errors';
export { normalizeEventsPage, normalizeTurnReply, normalizeTurnsPage } from './normalize';
export { moveAfterWrites, pathAfterMoves, writeAfterMoves, type MovedPath } from './moveGate';
export { eventsQuery } from './query';
export { parseSseBlock, SseDecoder, SseTextParser, type SseRecord } from './sse';
export * from './types';
