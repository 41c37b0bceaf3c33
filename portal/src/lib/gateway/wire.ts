import { allocBytes } from './bytePool';
import { WireError } from './errors';
import { framablePayload } from './frameHead';
import { utf8DecodeRange, utf8Encode, utf8EncodeInto } from './utf8';

// The protocol-buffer wire format, only as far as the gateway's messages need it.

export const WireType = { VARINT: 0, I64: 1, LEN: 2, I32: 5 } as const;
export type WireType = (typeof WireType)[keyof typeof WireType];

const TWO_POW_64 = 2n ** 64n;
const MAX_SAFE = BigInt(Number.MAX_SAFE_INTEGER);
const SHORT_STRING = 42;

// Most messages are small and built one at a time, so writers share one working buffer instead of each
// allocating their own: a writer borrows it while building and gives it back in finish(). A writer that
// finds it taken (messages built inside each other, or one abandoned after an error) takes a new one,
// which becomes the shared buffer when it comes back.
const SCRATCH_BYTES = 8 * 1024;
let spareScratch: Uint8Array | null = null;

export class WireWriter {
  protected buf: Uint8Array;
  protected pos = 0;
  /** `buf` is a shared working buffer, to be given back. */
  private borrowed = false;
  /** `buf` (or its start) was handed out by finish(): the next finish() copies. */
  private handedOut = false;

  constructor(initialCapacity = 64) {
    const wanted = Number.isFinite(initialCapacity) ? Math.floor(initialCapacity) : 64;
    const capacity = Math.max(8, wanted);
    if (capacity <= SCRATCH_BYTES) {
      this.buf = spareScratch ?? new Uint8Array(SCRATCH_BYTES);
      spareScratch = null;
      this.borrowed = true;
    } else {
      this.buf = new Uint8Array(capacity);
    }
  }

  get length(): number {
    return this.pos;
  }

  protected ensure(extra: number): void {
    if (this.pos + extra > this.buf.length) this.grow(this.pos + extra);
  }

  private grow(needed: number): void {
    // Doubling keeps appends amortised O(1); the floor covers a writer left with an empty buffer.
    const grown = new Uint8Array(Math.max(needed, this.buf.length * 2, 64));
    grown.set(this.buf.subarray(0, this.pos));
    this.giveBack();
    this.buf = grown;
  }

  protected giveBack(): void {
    if (!this.borrowed) return;
    spareScratch = this.buf;
    this.borrowed = false;
  }

  byte(value: number): this {
    this.ensure(1);
    this.buf[this.pos++] = value & 0xff;
    return this;
  }

  raw(bytes: Uint8Array): this {
    this.ensure(bytes.length);
    this.buf.set(bytes, this.pos);
    this.pos += bytes.length;
    return this;
  }

  varint(value: number | bigint): this {
    if (typeof value === 'number' && value >>> 0 === value) {
      // Up to 2^32 − 1, the common case: bit operators, at most five bytes.
      this.ensure(5);
      const buf = this.buf;
      let pos = this.pos;
      while (value > 0x7f) {
        buf[pos++] = (value & 0x7f) | 0x80;
        value >>>= 7;
      }
      buf[pos++] = value;
      this.pos = pos;
      return this;
    }
    if (typeof value === 'bigint') return this.bigVarint(value);
    if (!Number.isInteger(value)) {
      if (value < 0) throw new WireError('varint 不接受负值');
      throw new WireError('varint 需要整数: ' + value);
    }
    if (value < 0) throw new WireError('varint 不接受负值');
    if (value >= 2 ** 64) throw new WireError('varint 溢出（超过 64 位）');
    this.ensure(10);
    // Division keeps doubles above 2^32 exact, where bit operators would truncate.
    while (value >= 0x80) {
      this.buf[this.pos++] = (value % 0x80) | 0x80;
      value = Math.floor(value / 0x80);
    }
    this.buf[this.pos++] = value;
    return this;
  }

  private bigVarint(value: bigint): this {
    if (value < 0n) throw new WireError('varint 不接受负值');
    if (value >= TWO_POW_64) throw new WireError('varint 溢出（超过 64 位）');
    this.ensure(10);
    while (value >= 0x80n) {
      this.buf[this.pos++] = Number(value & 0x7fn) | 0x80;
      value >>= 7n;
    }
    this.buf[this.pos++] = Number(value);
    return this;
  }

  tag(field: number, wireType: WireType): this {
    if (!Number.isInteger(field) || field < 1) throw new WireError('字段号必须 ≥ 1');
    return this.varint(field * 8 + wireType);
  }

  lenPrefixed(bytes: Uint8Array): this {
    this.varint(bytes.length);
    return this.raw(bytes);
  }

  uint64Field(field: number, value: number | bigint): this {
    if (value === 0 || value === 0n) return this;
    return this.tag(field, WireType.VARINT).varint(value);
  }

  boolField(field: number, value: boolean): this {
    if (!value) return this;
    return this.tag(field, WireType.VARINT).byte(1);
  }

  stringField(field: number, text: string): this {
    if (text === '') return this;
    this.tag(field, WireType.LEN);
    if (text.length > SHORT_STRING) return this.lenPrefixed(utf8Encode(text));
    // Short texts (ids, names) encode in place: at most 126 bytes, so the length is one byte.
    this.ensure(1 + text.length * 3);
    const lengthAt = this.pos;
    const end = utf8EncodeInto(text, this.buf, lengthAt + 1);
    this.buf[lengthAt] = end - lengthAt - 1;
    this.pos = end;
    return this;
  }

  bytesField(field: number, bytes: Uint8Array): this {
    if (bytes.length === 0) return this;
    return this.tag(field, WireType.LEN).lenPrefixed(bytes);
  }

  finish(): Uint8Array {
    const pos = this.pos;
    if (this.borrowed) {
      // Out of the shared buffer into a (pooled, when short) array of the message's own size, which
      // then serves as this writer's buffer: any further write grows it into a new one.
      const out = allocBytes(pos);
      out.set(this.buf.subarray(0, pos));
      this.giveBack();
      this.buf = out;
      this.handedOut = true;
      return out;
    }
    // A buffer sized well up front is handed out as it is (appends never touch what finish() gave).
    if (!this.handedOut && this.buf.length - pos <= pos >>> 3) {
      this.handedOut = true;
      return pos === this.buf.length ? this.buf : this.buf.subarray(0, pos);
    }
    return this.buf.slice(0, pos);
  }
}

/** Byte fields from this size on are not copied when written, only when the payload is laid out. */
const DEFER_BYTES_MIN = 512;

/**
 * A writer for frame payloads, used by the message encoders. Large byte fields are kept by reference
 * until finish() (so they must not change before it), which lays the message out once, exactly sized,
 * behind the room of a seq-0 frame header: encodeFrame then frames it without copying it again.
 */
export class FramePayloadWriter extends WireWriter {
  /** Large byte fields not yet copied, each with the position in `buf` where its bytes belong. */
  private deferred: Array<{ at: number; bytes: Uint8Array }> | null = null;
  private deferredBytes = 0;

  override get length(): number {
    return this.pos + this.deferredBytes;
  }

  override bytesField(field: number, bytes: Uint8Array): this {
    if (bytes.length < DEFER_BYTES_MIN) return super.bytesField(field, bytes);
    this.tag(field, WireType.LEN).varint(bytes.length);
    (this.deferred ??= []).push({ at: this.pos, bytes });
    this.deferredBytes += bytes.length;
    return this;
  }

  override finish(): Uint8Array {
    const payload = framablePayload(this.length);
    let to = 0;
    let from = 0;
    for (const { at, bytes } of this.deferred ?? []) {
      payload.set(this.buf.subarray(from, at), to);
      to += at - from;
      payload.set(bytes, to);
      to += bytes.length;
      from = at;
    }
    payload.set(this.buf.subarray(from, this.pos), to);
    // The writer keeps the laid-out message as its content; a further write grows it into a new buffer.
    this.giveBack();
    this.buf = payload;
    this.pos = payload.length;
    this.deferred = null;
    this.deferredBytes = 0;
    return payload;
  }
}

export interface Tag {
  field: number;
  wireType: number;
}

/** A tag number for field numbers no message has (beyond 2^50), keeping only the wire type. */
const FOREIGN_FIELD_KEY = 2 ** 52;

export class WireReader {
  private pos = 0;

  constructor(private readonly buf: Uint8Array) {}

  get remaining(): number {
    return this.buf.length - this.pos;
  }

  get eof(): boolean {
    return this.pos >= this.buf.length;
  }

  private readVarint(): number | bigint {
    const buf = this.buf;
    const pos = this.pos;
    // One byte (tags, flags, small numbers and lengths) is by far the most common case.
    if (pos < buf.length && buf[pos] < 0x80) {
      this.pos = pos + 1;
      return buf[pos];
    }
    return this.readLongVarint();
  }

  // Up to seven bytes (49 bits) a double is exact; longer varints are rebuilt as BigInt so that
  // nothing above 2^53 − 1 is ever approximated.
  private readLongVarint(): number | bigint {
    const start = this.pos;
    let value = 0;
    let scale = 1;
    for (let i = 0; i < 10; i++) {
      if (this.pos >= this.buf.length) throw new WireError('varint 越界');
      const b = this.buf[this.pos++];
      if (i === 9) {
        if (b & 0x80) throw new WireError('varint 超过 10 字节');
        if (b > 1) throw new WireError('varint 溢出（超过 64 位）');
      }
      if (i < 7) value += (b & 0x7f) * scale;
      scale *= 0x80;
      if ((b & 0x80) === 0) return i < 7 ? value : this.bigFrom(start, i + 1);
    }
    throw new WireError('varint 超过 10 字节');
  }

  private bigFrom(start: number, count: number): bigint {
    let value = 0n;
    for (let i = count - 1; i >= 0; i--) value = (value << 7n) | BigInt(this.buf[start + i] & 0x7f);
    return value;
  }

  varint(): bigint {
    const v = this.readVarint();
    return typeof v === 'bigint' ? v : BigInt(v);
  }

  u64(): number {
    const buf = this.buf;
    const pos = this.pos;
    if (pos < buf.length && buf[pos] < 0x80) {
      this.pos = pos + 1;
      return buf[pos];
    }
    const v = this.readLongVarint();
    if (typeof v === 'number') return v;
    if (v > MAX_SAFE) throw new WireError('u64 超出 JS 安全整数范围: ' + v.toString());
    return Number(v);
  }

  /** A varint read as a flag: anything but zero is true. */
  bool(): boolean {
    const v = this.readVarint();
    return typeof v === 'number' ? v !== 0 : v !== 0n;
  }

  tag(): Tag {
    const v = this.readVarint();
    const field = typeof v === 'number' ? Math.floor(v / 8) : Number(v >> 3n);
    const wireType = typeof v === 'number' ? v % 8 : Number(v & 7n);
    if (field === 0) throw new WireError('字段号必须 ≥ 1');
    return { field, wireType };
  }

  /**
   * The next tag as one number, field × 8 + wire type, for decoders that switch on it; `key % 8` is the
   * wire type. Field numbers beyond 2^50 all read as one that no message has.
   */
  key(): number {
    const buf = this.buf;
    const pos = this.pos;
    const b = pos < buf.length ? buf[pos] : 0x80;
    if (b >= 8 && b < 0x80) {
      this.pos = pos + 1;
      return b;
    }
    const v = this.readVarint();
    if (typeof v === 'number') {
      if (v < 8) throw new WireError('字段号必须 ≥ 1');
      return v;
    }
    if (v >> 3n === 0n) throw new WireError('字段号必须 ≥ 1');
    return v > MAX_SAFE ? FOREIGN_FIELD_KEY + Number(v & 7n) : Number(v);
  }

  take(n: number): Uint8Array {
    const start = this.span(n);
    return this.buf.subarray(start, this.pos);
  }

  /** Moves past `n` bytes and answers where they start. */
  private span(n: number): number {
    if (!Number.isInteger(n) || n < 0) throw new WireError('非法长度: ' + n);
    if (n > this.remaining) throw new WireError('读取越界：需要 ' + n + ' 字节，剩余 ' + this.remaining);
    const start = this.pos;
    this.pos += n;
    return start;
  }

  lenPrefixed(): Uint8Array {
    return this.take(this.u64());
  }

  string(): string {
    const start = this.span(this.u64());
    return utf8DecodeRange(this.buf, start, this.pos);
  }

  skip(wireType: number): void {
    switch (wireType) {
      case WireType.VARINT:
        this.readVarint();
        return;
      case WireType.LEN:
        this.span(this.u64());
        return;
      case WireType.I64:
        this.span(8);
        return;
      case WireType.I32:
        this.span(4);
        return;
      default:
        throw new WireError('不支持的 wire type: ' + wireType);
    }
  }
}
