// The rows of a chat's turn table: from the node's turn index when it has one, else from the held events;
// the paging of earlier turns; the numbers, badges and duration the table shows.

import type { TurnsPage } from '../../lib/node';
import type { SessionEvent } from '../session/records';
import { sessionAttachmentsOf, textOf } from '../session/records';
import { formatDuration } from '../timeline/text';
import type { SessionStats } from './sessionStats';

export interface Actor {
  id?: string;
}

/** A user message of a turn, as the node's index gives it. */
export interface TurnInput {
  seq?: number;
  ts?: string | number;
  text: string;
  actor: Actor | null;
  attachments: unknown[];
}

/** A turn of the node's index, with its loose fields read once. */
export interface NodeTurn {
  startSeq: number;
  endSeq: number;
  startedAt: string | number | null;
  endedAt: string | number | null;
  status: string;
  input: string;
  reply: string;
  actor: Actor | null;
  inputs: TurnInput[];
  userCount: number | null;
  producedFiles: string[];
}

const obj = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' ? (v as Record<string, unknown>) : {});
const seqOf = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const timeOf = (v: unknown): string | number | null => (typeof v === 'string' && v !== '') || (typeof v === 'number' && Number.isFinite(v)) ? v : null;

export function actorOf(v: unknown): Actor | null {
  const id = obj(v).id;
  if (v === null || typeof v !== 'object') return null;
  return typeof id === 'string' && id !== '' ? { id } : {};
}

/** A produced file as a path: a text, or an object's `path`. */
export function producedPaths(v: unknown): string[] {
  if (!Array.isArray(v)) return [];
  return v.map((f) => (typeof f === 'string' ? f : textOf(obj(f).path))).filter((p) => p !== '');
}

export function turnInputOf(v: unknown): TurnInput {
  const o = obj(v);
  return {
    ...(typeof o.seq === 'number' ? { seq: o.seq } : {}),
    ...(timeOf(o.ts) !== null ? { ts: timeOf(o.ts)! } : {}),
    text: textOf(o.text),
    actor: actorOf(o.actor),
    attachments: Array.isArray(o.attachments) ? o.attachments : [],
  };
}

export function nodeTurnOf(v: unknown): NodeTurn {
  const o = obj(v);
  return {
    startSeq: seqOf(o.startSeq),
    endSeq: seqOf(o.endSeq),
    startedAt: timeOf(o.startedAt),
    endedAt: timeOf(o.endedAt),
    status: textOf(o.status),
    input: textOf(o.input),
    reply: textOf(o.reply),
    actor: actorOf(o.actor),
    inputs: Array.isArray(o.inputs) ? o.inputs.map(turnInputOf) : [],
    userCount: typeof o.userCount === 'number' && Number.isFinite(o.userCount) ? o.userCount : null,
    producedFiles: producedPaths(o.producedFiles),
  };
}

/** The node's turns the dialog holds, oldest first, and what the node said about the rest. */
export interface HeldTurns {
  turns: NodeTurn[];
  total: number;
  userTotal: number;
  hasMore: boolean;
  earliestSeq: number;
}

export function firstTurnsPage(page: TurnsPage): HeldTurns {
  const turns = page.turns.map(nodeTurnOf);
  return {
    turns,
    total: page.total > 0 ? page.total : turns.length,
    userTotal: page.userTotal > 0 ? page.userTotal : 0,
    hasMore: page.hasMore,
    earliestSeq: page.earliestSeq,
  };
}

/**
 * An earlier page put in front of the held turns: only turns not held yet; an empty page means there is
 * nothing earlier. The counters follow the answer where it gives them, and never fall below what is held.
 */
export function mergeEarlierTurns(held: HeldTurns, page: TurnsPage): HeldTurns {
  if (page.turns.length === 0) return { ...held, hasMore: false };
  const known = new Set(held.turns.map((t) => t.startSeq));
  const earlier = page.turns.map(nodeTurnOf).filter((t) => !known.has(t.startSeq));
  const turns = [...earlier, ...held.turns];
  return {
    turns,
    total: Math.max(page.total, held.total, turns.length),
    userTotal: page.userTotal > 0 ? page.userTotal : held.userTotal,
    hasMore: page.hasMore,
    earliestSeq: page.earliestSeq > 0 ? page.earliestSeq : held.earliestSeq,
  };
}

/** One row of the table, newest first. */
export interface TurnRow {
  key: string;
  /** Counted from 1 at the oldest turn of the chat. */
  number: number;
  ts: string | number | null;
  endedAt: string | number | null;
  actor: Actor | null;
  input: string;
  /** Further user messages of the turn. */
  supplements: number;
  attachments: number;
  reply: string | null;
  status: string;
  /** Present when the row is the node's: it opens the turn's details. */
  turn?: NodeTurn;
}

export function rowsFromNode(held: HeldTurns): TurnRow[] {
  const newestFirst = [...held.turns].reverse();
  const total = Math.max(held.total, newestFirst.length);
  return newestFirst.map((turn, position) => ({
    key: 'n' + turn.startSeq,
    number: total - position,
    ts: turn.startedAt,
    endedAt: turn.endedAt,
    actor: turn.actor,
    input: turn.input,
    supplements: Math.max(0, (turn.userCount ?? turn.inputs.length) - 1),
    attachments: turn.inputs.reduce((n, input) => n + sessionAttachmentsOf(input.attachments).length, 0),
    reply: turn.reply !== '' ? turn.reply : null,
    status: turn.status,
    turn,
  }));
}

export function rowsFromStats(stats: SessionStats): TurnRow[] {
  const count = stats.turns.length;
  return [...stats.turns].reverse().map((t, position) => ({
    key: 's' + t.index,
    number: count - position,
    ts: t.ts,
    endedAt: null,
    actor: null,
    input: t.input,
    supplements: 0,
    attachments: 0,
    reply: null,
    status: t.status,
  }));
}

const msOf = (t: string | number | null | undefined): number => {
  if (typeof t === 'number') return t;
  if (typeof t === 'string' && t !== '') return Date.parse(t);
  return Number.NaN;
};

/** From the oldest row's start to the newest row's end (else its start); "—" when not computable. */
export function durationText(rows: readonly TurnRow[]): string {
  if (rows.length === 0) return '—';
  const newest = rows[0]!;
  const oldest = rows[rows.length - 1]!;
  const end = Number.isFinite(msOf(newest.endedAt)) ? msOf(newest.endedAt) : msOf(newest.ts);
  const text = formatDuration(end - msOf(oldest.ts));
  return text === '' ? '—' : text;
}

/** A turn's own duration, or '' when its start or end is unknown. */
export function turnDurationText(turn: Pick<NodeTurn, 'startedAt' | 'endedAt'>): string {
  return formatDuration(msOf(turn.endedAt) - msOf(turn.startedAt));
}

export const LOG_LIMIT = 300;

/** The last 300 held events, for the raw log. */
export function logTail(events: readonly SessionEvent[], limit = LOG_LIMIT): readonly SessionEvent[] {
  return events.length > limit ? events.slice(events.length - limit) : events;
}

/** How the log marks an event: errors and tool events stand apart. */
export function logKind(type: string): 'error' | 'tool' | 'plain' {
  if (type === 'error') return 'error';
  if (type.startsWith('tool_') || type === 'permission_required') return 'tool';
  return 'plain';
}

/** The first 200 characters of a long text, for a tooltip. */
export function tooltipText(text: string, max = 200): string {
  const chars = Array.from(text);
  return chars.length > max ? chars.slice(0, max).join('') + '…' : text;
}

/** An ISO text for a node time (numbers are milliseconds). */
export function isoOf(t: string | number | null | undefined): string | null {
  if (typeof t === 'number') return Number.isFinite(t) ? new Date(t).toISOString() : null;
  return typeof t === 'string' && t !== '' ? t : null;
}
