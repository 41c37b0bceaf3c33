import { WireError } from './errors';
import { utf8Decode, utf8Encode, utf8EncodeInto } from './utf8';

// The protocol-buffer wire format, only as far as the gateway's messages need it.

export const WireType = { VARINT: 0, I64: 1, LEN: 2, I32: 5 } as const;
export type WireType = (typeof WireType)[keyof typeof WireType];

const TWO_POW_64 = 2n ** 64n;
const MAX_SAFE = BigInt(Number.MAX_SAFE_INTEGER);
const SHORT_STRING = 42;

export class WireWriter {
  private buf: Uint8Array;
  private pos = 0;

  constructor(initialCapacity = 64) {
    const wanted = Number.isFinite(initialCapacity) ? Math.floor(initialCapacity) : 64;
    this.buf = new Uint8Array(Math.max(8, wanted));
  }

  get length(): number {
    return this.pos;
  }

  private ensure(extra: number): void {
    const needed = this.pos + extra;
    if (needed <= this.buf.length) return;
    let capacity = this.buf.length;
    while (capacity < needed) capacity *= 2;
    const grown = new Uint8Array(capacity);
    grown.set(this.buf.subarray(0, this.pos));
    this.buf = grown;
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
    return this.buf.slice(0, this.pos);
  }
}

export interface Tag {
  field: number;
  wireType: number;
}

export class WireReader {
  private pos = 0;

  constructor(private readonly buf: Uint8Array) {}

  get remaining(): number {
    return this.buf.length - this.pos;
  }

  get eof(): boolean {
    return this.pos >= this.buf.length;
  }

  // Up to seven bytes (49 bits) a double is exact; longer varints are rebuilt as BigInt so that
  // nothing above 2^53 − 1 is ever approximated.
  private readVarint(): number | bigint {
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
    const v = this.readVarint();
    if (typeof v === 'number') return v;
    if (v > MAX_SAFE) throw new WireError('u64 超出 JS 安全整数范围: ' + v.toString());
    return Number(v);
  }

  tag(): Tag {
    const v = this.readVarint();
    const field = typeof v === 'number' ? Math.floor(v / 8) : Number(v >> 3n);
    const wireType = typeof v === 'number' ? v % 8 : Number(v & 7n);
    if (field === 0) throw new WireError('字段号必须 ≥ 1');
    return { field, wireType };
  }

  take(n: number): Uint8Array {
    if (!Number.isInteger(n) || n < 0) throw new WireError('非法长度: ' + n);
    if (n > this.remaining) throw new WireError('读取越界：需要 ' + n + ' 字节，剩余 ' + this.remaining);
    const view = this.buf.subarray(this.pos, this.pos + n);
    this.pos += n;
    return view;
  }

  lenPrefixed(): Uint8Array {
    return this.take(this.u64());
  }

  string(): string {
    return utf8Decode(this.lenPrefixed());
  }

  skip(wireType: number): void {
    switch (wireType) {
      case WireType.VARINT:
        this.readVarint();
        return;
      case WireType.LEN:
        this.lenPrefixed();
        return;
      case WireType.I64:
        this.take(8);
        return;
      case WireType.I32:
        this.take(4);
        return;
      default:
        throw new WireError('不支持的 wire type: ' + wireType);
    }
  }
}
