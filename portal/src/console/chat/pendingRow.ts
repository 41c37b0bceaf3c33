// The message the user just sent into a settled chat, shown at once until the node's events show it.

import { rowAt, type RowList } from '../timeline/rowList';
import type { TimelineItem } from '../timeline/types';
import type { OutgoingAttachment } from './composerContract';

export interface PendingUserRow {
  text: string;
  attachments: OutgoingAttachment[];
  /** ISO time of sending. */
  at: string;
  atMs: number;
  /** User rows with the same text when it was sent. */
  baseCount: number;
  /** All user rows when it was sent. */
  baseUserCount: number;
}

export function userRowCounts(rows: RowList<TimelineItem>, text: string): { same: number; all: number } {
  let same = 0;
  let all = 0;
  for (let i = 0; i < rows.length; i++) {
    const row = rowAt(rows, i)!;
    if (row.kind !== 'user') continue;
    all++;
    if (row.text === text) same++;
  }
  return { same, all };
}

/**
 * The pending row goes once the timeline holds more rows with its text than when it was sent (the count,
 * not the text alone, so the same message sent twice works too), or more user rows at all, or after `maxMs`.
 */
export function pendingRowSettled(pending: PendingUserRow, counts: { same: number; all: number }, now: number, maxMs: number): boolean {
  return counts.same > pending.baseCount || counts.all > pending.baseUserCount || now - pending.atMs >= maxMs;
}
