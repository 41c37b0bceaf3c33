// Pages of a chat's stored events and the turns derived from them.
//
// Event pages (GET /sessions/{S}/events):
// - no since/before: the latest page (at most LATEST_PAGE events);
// - since=N: the events after N, oldest first, up to SINCE_PAGE events (a backfill
//   normally wants everything it missed, so this page is large);
// - before=N: the page of events just before N.
// maxBytes caps the JSON size of a page (at least one event is always returned).
// detail=0 leaves out the delta events (reasoning_delta, assistant_delta).
// latestSeq / earliestSeq are the chat's whole stored range, not the page's;
// hasMore tells whether older events than the page exist (newer ones for a since page).

import { badRequest } from './http-kit.js';

export const LATEST_PAGE = 300;
export const SINCE_PAGE = 5000;
export const DELTA_TYPES = new Set(['reasoning_delta', 'assistant_delta']);

function parseSeq(value, name) {
  if (value === null || value === undefined) return null;
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0) throw badRequest(`${name} must be a non-negative integer`);
  return n;
}

export function eventsPage(session, query) {
  const since = parseSeq(query.get('since'), 'since');
  const before = parseSeq(query.get('before'), 'before');
  const maxBytes = parseSeq(query.get('maxBytes'), 'maxBytes');
  const detail = query.get('detail') !== '0';
  const all = detail ? session.events : session.events.filter((e) => !DELTA_TYPES.has(e.type));

  let page;
  let hasMore;
  if (since !== null) {
    const after = all.filter((e) => e.seq > since && (before === null || e.seq < before));
    page = capBytes(after.slice(0, SINCE_PAGE), maxBytes, 'front');
    hasMore = page.length < after.length;
  } else {
    const older = before === null ? all : all.filter((e) => e.seq < before);
    page = capBytes(older.slice(-LATEST_PAGE), maxBytes, 'back');
    hasMore = page.length < older.length;
  }
  return {
    events: page,
    latestSeq: session.events.at(-1)?.seq ?? 0,
    earliestSeq: session.events[0]?.seq ?? 0,
    hasMore,
  };
}

// Keeps the events nearest the anchor ('front' keeps the oldest, 'back' the newest).
function capBytes(events, maxBytes, keep) {
  if (!maxBytes || events.length === 0) return events;
  const ordered = keep === 'front' ? events : [...events].reverse();
  const out = [];
  let total = 0;
  for (const e of ordered) {
    total += JSON.stringify(e).length;
    if (out.length > 0 && total > maxBytes) break;
    out.push(e);
  }
  return keep === 'front' ? out : out.reverse();
}

const REPLY_PREVIEW = 500;

// Who sent a user message, when the event names it (a shared node's member): {id}; else null.
const actorOf = (d) => (d.actor && typeof d.actor === 'object' && typeof d.actor.id === 'string' && d.actor.id ? { id: d.actor.id } : null);

export function deriveTurns(events) {
  const turns = [];
  let turn = null;
  for (const e of events) {
    const d = e.data || {};
    if (e.type === 'turn_start') {
      turn = {
        startSeq: e.seq,
        endSeq: e.seq,
        startedAt: e.ts,
        endedAt: null,
        status: 'running',
        input: String(d.input ?? ''),
        reply: '',
        actor: actorOf(d),
        inputs: [{ seq: e.seq, ts: e.ts, text: String(d.input ?? ''), actor: actorOf(d), attachments: d.attachments || [] }],
        userCount: 1,
        producedFiles: [],
        iterations: 0,
        toolCalls: 0,
        tokensIn: 0,
        tokensOut: 0,
        deltaText: '',
      };
      turns.push(turn);
      continue;
    }
    if (!turn) continue;
    turn.endSeq = e.seq;
    switch (e.type) {
      case 'queue_steering':
        turn.inputs.push({ seq: e.seq, ts: e.ts, text: String(d.text ?? ''), actor: actorOf(d), attachments: d.attachments || [] });
        turn.userCount += 1;
        break;
      case 'assistant_delta':
        turn.deltaText += String(d.text ?? '');
        break;
      case 'assistant_message':
        if (d.text) turn.reply = String(d.text);
        turn.tokensIn += d.usage?.input || 0;
        turn.tokensOut += d.usage?.output || 0;
        break;
      case 'tool_started':
        turn.toolCalls += 1;
        break;
      case 'iteration_end':
        turn.iterations += 1;
        break;
      case 'interrupted':
        turn.status = 'interrupted';
        break;
      case 'error':
        turn.status = 'error';
        break;
      case 'turn_end':
        turn.status = d.status || turn.status;
        turn.endedAt = e.ts;
        if (Number.isFinite(d.iterations)) turn.iterations = d.iterations;
        turn.producedFiles = Array.isArray(d.produced_files) ? d.produced_files : [];
        break;
      default:
        break;
    }
  }
  for (const t of turns) {
    if (!t.reply) t.reply = t.deltaText;
    delete t.deltaText;
  }
  return turns;
}

export function turnsPage(session, query) {
  const before = parseSeq(query.get('before'), 'before');
  const limit = parseSeq(query.get('limit'), 'limit') || 20;
  const all = deriveTurns(session.events);
  const older = before === null ? all : all.filter((t) => t.startSeq < before);
  const page = older.slice(-limit).map((t) => ({
    ...t,
    reply: t.reply.length > REPLY_PREVIEW ? `${t.reply.slice(0, REPLY_PREVIEW)}…` : t.reply,
  }));
  return {
    turns: page,
    hasMore: page.length < older.length,
    earliestSeq: page[0]?.startSeq ?? 0,
    total: all.length,
    userTotal: all.reduce((n, t) => n + t.userCount, 0),
  };
}

export function turnReply(session, turnId) {
  const startSeq = Number(turnId);
  const turn = deriveTurns(session.events).find((t) => t.startSeq === startSeq);
  if (!turn) return null;
  return {
    startSeq: turn.startSeq,
    endSeq: turn.endSeq,
    status: turn.status,
    startedAt: turn.startedAt,
    endedAt: turn.endedAt,
    userMessages: turn.inputs,
    reply: turn.reply ? { text: turn.reply } : null,
    truncated: false,
    producedFiles: turn.producedFiles,
  };
}
