export { createNodeClient, registerNodeTransport, type NodeTransportFactory } from './createNodeClient';
export { createHttpNodeClient } from './httpClient';
export { NodeApiError } from './errors';
export { normalizeEventsPage, normalizeTurnReply, normalizeTurnsPage } from './normalize';
export { moveAfterWrites, pathAfterMoves, writeAfterMoves, type MovedPath } from './moveGate';
export { eventsQuery } from './query';
export { parseSseBlock, SseDecoder, SseTextParser, type SseRecord } from './sse';
export * from './types';
export { changeFor, FILES_CHANGED, fileChangesOf, fileVersionOf, isFileChangedError, sameFileVersion, type FileChange, type FileChanges } from './fileChanges';
