// Which of the events that arrive (from a stored page or the live stream) join a chat's list.

import type { SessionEvent } from '../../lib/node';

const seqOf = (e: SessionEvent) => Number(e.seq) || 0;

/**
 * Only events above the highest accepted `seq` pass, each once and in `seq` order: an event delivered by
 * both the stored page and the live stream shows once, and an older event that arrives late is dropped.
 */
export function acceptNewEvents(list: readonly SessionEvent[], lastSeq: number): { passed: SessionEvent[]; lastSeq: number } {
  let passed: SessionEvent[] = [];
  for (const e of list) if (seqOf(e) > lastSeq) passed.push(e);
  if (passed.length > 1) {
    passed.sort((a, b) => seqOf(a) - seqOf(b));
    passed = passed.filter((e, i) => i === 0 || seqOf(e) !== seqOf(passed[i - 1]!));
  }
  return { passed, lastSeq: passed.length ? seqOf(passed[passed.length - 1]!) : lastSeq };
}
