// What the details of a chat can tell from the events the page holds, for nodes without a turn index and
// while the index is still being asked.

import type { SessionEvent } from '../session/records';
import { textOf } from '../session/records';

export interface StatsTurn {
  /** Counted from 1 at the oldest held turn. */
  index: number;
  ts: string | number;
  input: string;
  /** "running" until the turn's end, then the end's status ("completed" when it gives none). */
  status: string;
}

export interface SessionStats {
  turns: StatsTurn[];
  /** Messages from the user: every turn start and every steering message. */
  userMessages: number;
  eventCount: number;
}

/** One pass over the held events, in order; events outside a turn change no turn. */
export function computeSessionStats(events: readonly SessionEvent[]): SessionStats {
  const turns: StatsTurn[] = [];
  let open: StatsTurn | null = null;
  let userMessages = 0;
  for (const event of events) {
    const data = event.data && typeof event.data === 'object' ? (event.data as Record<string, unknown>) : {};
    if (event.type === 'turn_start') {
      open = { index: turns.length + 1, ts: event.ts, input: textOf(data.input), status: 'running' };
      turns.push(open);
      userMessages++;
    } else if (event.type === 'queue_steering') {
      userMessages++;
    } else if (event.type === 'turn_end' && open) {
      const status = textOf(data.status);
      open.status = status !== '' ? status : 'completed';
      open = null;
    }
  }
  return { turns, userMessages, eventCount: events.length };
}
