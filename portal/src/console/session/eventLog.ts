// A chat's held events as an append-only log. Each version is an immutable view (a start and a length over
// a shared array), so a batch that arrives costs its own length, not the chat's: the newest view pushes onto
// the shared array in place, and a capped list moves its start. A reader keeps the view it was given; what
// is appended later lies beyond its length.

import type { SessionEvent } from './records';

/** What the readers of a chat's events need: arrays and logs both have it. */
export interface EventSeq {
  readonly length: number;
  /** The event at `index` (negative counts from the end), or undefined. */
  at(index: number): SessionEvent | undefined;
}

export class EventLog implements EventSeq {
  private flat: readonly SessionEvent[] | null = null;

  private constructor(
    private readonly shared: SessionEvent[],
    private readonly offset: number,
    readonly length: number,
  ) {}

  static readonly empty: EventLog = new EventLog([], 0, 0);

  /** A log of a copy of `list`. */
  static of(list: readonly SessionEvent[]): EventLog {
    return list.length === 0 ? EventLog.empty : new EventLog(list.slice(), 0, list.length);
  }

  at(index: number): SessionEvent | undefined {
    const i = index < 0 ? index + this.length : index;
    return i >= 0 && i < this.length ? this.shared[this.offset + i] : undefined;
  }

  /** This log with `batch` at its end. Only the newest view of a shared array may push onto it; any other copies. */
  append(batch: readonly SessionEvent[]): EventLog {
    if (batch.length === 0) return this;
    const end = this.offset + this.length;
    if (end === this.shared.length && this !== EventLog.empty) {
      for (const e of batch) this.shared.push(e);
      return new EventLog(this.shared, this.offset, this.length + batch.length);
    }
    const copy = this.shared.slice(this.offset, end);
    for (const e of batch) copy.push(e);
    return new EventLog(copy, 0, copy.length);
  }

  /**
   * This log without its first `count` events. The dropped part is let go once it outgrows what is held
   * (one copy of the held part), so the cost per event dropped stays constant.
   */
  dropFront(count: number): EventLog {
    const k = Math.min(Math.max(0, count), this.length);
    if (k === 0) return this;
    if (k === this.length) return EventLog.empty;
    const offset = this.offset + k;
    const length = this.length - k;
    if (offset > length) return new EventLog(this.shared.slice(offset, offset + length), 0, length);
    return new EventLog(this.shared, offset, length);
  }

  /** The events as one array (made once per view: for readers that need a whole list). */
  toArray(): readonly SessionEvent[] {
    return (this.flat ??= this.shared.slice(this.offset, this.offset + this.length));
  }
}
