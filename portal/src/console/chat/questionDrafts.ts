// Draft answers to the agent's questions: kept in memory and in browser storage so that they survive a
// reload, and forgotten 10 s after their question went away (a question that comes back keeps its draft).

import { QUESTION_DRAFT_PREFIX, readStored, removeStored, writeStored } from './storage';

export const DRAFT_FORGET_MS = 10_000;

export class QuestionDrafts {
  private readonly drafts = new Map<string, string>();
  /** Every question shown, with the time it left the list (null while listed). */
  private readonly seen = new Map<string, number | null>();

  get(id: string): string {
    return this.drafts.get(id) ?? '';
  }

  set(id: string, text: string): void {
    this.drafts.set(id, text);
    if (text === '') removeStored(QUESTION_DRAFT_PREFIX + id);
    else writeStored(QUESTION_DRAFT_PREFIX + id, text);
  }

  /** Called with the ids of each new question list. */
  sync(ids: readonly string[], now: number): void {
    const listed = new Set(ids);
    for (const id of ids) {
      this.seen.set(id, null);
      if (!this.drafts.has(id)) {
        const stored = readStored(QUESTION_DRAFT_PREFIX + id);
        if (stored !== null) this.drafts.set(id, stored);
      }
    }
    for (const [id, goneSince] of this.seen) {
      if (listed.has(id)) continue;
      if (goneSince === null) this.seen.set(id, now);
      else if (now - goneSince >= DRAFT_FORGET_MS) {
        this.seen.delete(id);
        this.drafts.delete(id);
        removeStored(QUESTION_DRAFT_PREFIX + id);
      }
    }
  }
}
