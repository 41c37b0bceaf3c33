// The three shared event streams (server-sent events, bearer key, no project header):
//   /api/v1/events/stream[?detail=0]  every chat of every project:
//       "event: <type>" + "data: {sessionId, seq, ts, data}"; detail=0 leaves out
//       reasoning_delta and assistant_delta
//   /api/v1/terminals/stream          {terminalId, projectId, kind, seq, data (Base64)}
//   /api/v1/notifications/stream      {kind, projectId, sessionId, data, ts}

import { HttpError } from '../http-kit.js';
import { DELTA_TYPES } from '../event-pages.js';

export function registerStreamRoutes(router, ctx) {
  router.get('/api/v1/events/stream', (req, res, { query }) => {
    const detail = query.get('detail') !== '0';
    ctx.channels.events.open(req, res, { filter: (record, type) => detail || !DELTA_TYPES.has(type) });
  });

  router.get('/api/v1/terminals/stream', (req, res) => {
    // 404 and 503 are final for the client: it stops retrying.
    if (ctx.knobs.terminals === 'unsupported') throw new HttpError(503, 'unsupported', 'terminals are not available on this node');
    ctx.channels.terminals.open(req, res);
  });

  router.get('/api/v1/notifications/stream', (req, res) => {
    ctx.channels.notifications.open(req, res);
  });
}
