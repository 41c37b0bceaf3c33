// The timeline's rows as a list of small chunks: a change copies only the chunk it touches and the short
// chunk directory, so continuing a long chat costs the same whatever its length, and unchanged chunks
// keep their identity for the views that draw them chunk by chunk.

export const ROW_CHUNK = 64;

export interface RowList<T> {
  /** Rows in chunks of at most `ROW_CHUNK`; the first `start` rows of the first chunk are no longer held. */
  readonly chunks: ReadonlyArray<readonly T[]>;
  readonly start: number;
  readonly length: number;
  /**
   * Whole chunks dropped at the front since the list was built from nothing: `chunks[c]` is chunk number
   * `dropped + c` of the list's life, a position that stays the chunk's while the front moves on.
   */
  readonly dropped: number;
}

export function emptyRowList<T>(): RowList<T> {
  return { chunks: [], start: 0, length: 0, dropped: 0 };
}

export function rowAt<T>(list: RowList<T>, index: number): T | undefined {
  if (index < 0 || index >= list.length) return undefined;
  const i = index + list.start;
  return list.chunks[Math.floor(i / ROW_CHUNK)]![i % ROW_CHUNK];
}

/** All rows as one array (a copy), made at its full length at once rather than grown row by row. */
export function rowsOf<T>(list: RowList<T>): T[] {
  const out = new Array<T>(list.length);
  let k = 0;
  list.chunks.forEach((chunk, c) => {
    for (let i = c === 0 ? list.start : 0; i < chunk.length; i++) out[k++] = chunk[i]!;
  });
  return out;
}

/** A writable copy of a list that shares every chunk with it until a chunk is changed. */
export class RowListBuilder<T> {
  private chunks: T[][];
  private start: number;
  private size: number;
  private dropped: number;
  /**
   * Chunks this builder may change in place: those it made (every index from `firstNew` on) and those it
   * copied. The shared chunks are the others.
   */
  private firstNew: number;
  private readonly copied = new Set<T[]>();

  constructor(from: RowList<T>) {
    this.chunks = from.chunks.slice() as T[][];
    this.firstNew = this.chunks.length;
    this.start = from.start;
    this.size = from.length;
    this.dropped = from.dropped;
  }

  get length(): number {
    return this.size;
  }

  at(index: number): T | undefined {
    if (index < 0 || index >= this.size) return undefined;
    const i = index + this.start;
    return this.chunks[Math.floor(i / ROW_CHUNK)]![i % ROW_CHUNK];
  }

  private writableChunk(c: number): T[] {
    const chunk = this.chunks[c]!;
    if (c >= this.firstNew || this.copied.has(chunk)) return chunk;
    const copy = chunk.slice();
    this.copied.add(copy);
    this.chunks[c] = copy;
    return copy;
  }

  set(index: number, row: T): void {
    const i = index + this.start;
    this.writableChunk(Math.floor(i / ROW_CHUNK))[i % ROW_CHUNK] = row;
  }

  /** Appends and answers the row's index. */
  push(row: T): number {
    const last = this.chunks.length - 1;
    if (last < 0 || this.chunks[last]!.length >= ROW_CHUNK) {
      this.chunks.push([row]);
    } else {
      this.writableChunk(last).push(row);
    }
    return this.size++;
  }

  /** Forgets the first `count` rows. */
  dropFront(count: number): void {
    const k = Math.min(count, this.size);
    if (k <= 0) return;
    const skipped = this.start + k;
    const whole = Math.floor(skipped / ROW_CHUNK);
    this.chunks = this.chunks.slice(whole);
    this.dropped += whole;
    this.firstNew = Math.max(0, this.firstNew - whole);
    this.start = skipped - whole * ROW_CHUNK;
    this.size -= k;
    if (this.size === 0) {
      this.chunks = [];
      this.firstNew = 0;
      this.start = 0;
      this.dropped = 0;
    }
  }

  build(): RowList<T> {
    return { chunks: this.chunks, start: this.start, length: this.size, dropped: this.dropped };
  }
}
