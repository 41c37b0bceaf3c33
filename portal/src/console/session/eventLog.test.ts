import { describe, expect, it } from 'vitest';
import { EventLog } from './eventLog';
import type { SessionEvent } from './records';

const ev = (seq: number): SessionEvent => ({ sessionId: 's', seq, ts: '', type: 'assistant_delta', data: {} });
const seqsOf = (log: EventLog) => log.toArray().map((e) => e.seq);
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => ev(from + i));

describe('EventLog', () => {
  it('keeps every version as it was handed out while later batches extend the shared list', () => {
    const a = EventLog.of(range(1, 3));
    const b = a.append(range(4, 5));
    const c = b.append(range(6, 6));
    // An older version appending again must not write over what a newer one holds.
    const fork = b.append([ev(60)]);
    expect([seqsOf(a), seqsOf(b), seqsOf(c), seqsOf(fork)]).toEqual([[1, 2, 3], [1, 2, 3, 4, 5], [1, 2, 3, 4, 5, 6], [1, 2, 3, 4, 5, 60]]);
    expect([c.at(0)?.seq, c.at(-1)?.seq, c.at(6), c.at(-7), a.length]).toEqual([1, 6, undefined, undefined, 3]);
    expect(b.append([])).toBe(b);
  });

  it('drops its front without touching older versions, and lets the dropped part go', () => {
    const full = EventLog.of(range(1, 10));
    const tail = full.dropFront(4);
    const grown = tail.append([ev(11)]);
    expect([seqsOf(full), seqsOf(tail), seqsOf(grown)]).toEqual([range(1, 10).map((e) => e.seq), [5, 6, 7, 8, 9, 10], [5, 6, 7, 8, 9, 10, 11]]);
    // A capped list that moves on for a long time stays right (its dropped part is copied away now and then).
    let capped = EventLog.empty;
    for (let seq = 1; seq <= 1_000; seq += 7) {
      capped = capped.append(range(seq, seq + 6));
      if (capped.length > 20) capped = capped.dropFront(capped.length - 20);
    }
    expect(seqsOf(capped)).toEqual(range(982, 1001).map((e) => e.seq));
    expect([full.dropFront(0), full.dropFront(10), full.dropFront(99), EventLog.empty.append([ev(1)]).length, EventLog.empty.length]).toEqual([
      full,
      EventLog.empty,
      EventLog.empty,
      1,
      0,
    ]);
  });
});
