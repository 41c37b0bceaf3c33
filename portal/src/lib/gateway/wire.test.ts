import { describe, expect, it } from 'vitest';
import { WireError } from './errors';
import { FramePayloadWriter, WireReader, WireType, WireWriter } from './wire';

const hex = (s: string) => Uint8Array.from(s.split(/\s+/).filter(Boolean).map((b) => parseInt(b, 16)));
const toHex = (b: Uint8Array) => Array.from(b, (x) => x.toString(16).padStart(2, '0')).join(' ');

describe('varints', () => {
  it.each([
    [0, '00'],
    [1, '01'],
    [300, 'ac 02'],
    [60000, 'e0 d4 03'],
    [1700000000000, '80 d0 95 ff bc 31'],
    [Number.MAX_SAFE_INTEGER, 'ff ff ff ff ff ff ff 0f'],
  ])('%d is written as %s and read back', (value, want) => {
    const out = new WireWriter().varint(value).finish();
    expect(toHex(out)).toBe(want);
    expect(new WireReader(out).u64()).toBe(value);
    expect(new WireReader(out).varint()).toBe(BigInt(value));
  });

  it('writes and reads the full 64-bit range as BigInt; u64 refuses what a double cannot hold', () => {
    const max = 2n ** 64n - 1n;
    const out = new WireWriter().varint(max).finish();
    expect(toHex(out)).toBe('ff ff ff ff ff ff ff ff ff 01');
    expect(new WireReader(out).varint()).toBe(max);
    expect(() => new WireReader(out).u64()).toThrow('u64 超出 JS 安全整数范围: 18446744073709551615');
    expect(() => new WireReader(hex('80 80 80 80 80 80 80 10')).u64()).toThrow('u64 超出 JS 安全整数范围: 9007199254740992');
    // A padded (non-minimal) encoding of a small value is still exact.
    expect(new WireReader(hex('81 80 80 80 80 80 80 80 00')).u64()).toBe(1);
  });

  it.each([
    ['runs out of bytes', '80 80', 'varint 越界'],
    ['tenth byte above 1', 'ff ff ff ff ff ff ff ff ff 02', 'varint 溢出（超过 64 位）'],
    ['ten continuation bytes', 'ff ff ff ff ff ff ff ff ff ff 01', 'varint 超过 10 字节'],
  ])('reading fails when it %s', (_name, input, message) => {
    expect(() => new WireReader(hex(input)).varint()).toThrow(message);
  });

  it.each([
    [-1, 'varint 不接受负值'],
    [-1n, 'varint 不接受负值'],
    [1.5, 'varint 需要整数: 1.5'],
    [2n ** 64n, 'varint 溢出（超过 64 位）'],
  ])('writing %s fails', (value, message) => {
    expect(() => new WireWriter().varint(value)).toThrow(message);
  });
});

describe('WireReader', () => {
  it('splits tags, refuses field 0 and unknown wire types', () => {
    expect(new WireReader(hex('4a')).tag()).toEqual({ field: 9, wireType: WireType.LEN });
    expect(() => new WireReader(hex('02')).tag()).toThrow('字段号必须 ≥ 1');
    expect(() => new WireReader(hex('03')).skip(3)).toThrow('不支持的 wire type: 3');
  });

  it('takes views, and bounds every length by what remains', () => {
    const src = hex('03 61 62 63 ff');
    const r = new WireReader(src);
    const view = r.lenPrefixed();
    expect(view.buffer).toBe(src.buffer);
    expect(r.remaining).toBe(1);
    expect(() => r.take(2)).toThrow('读取越界：需要 2 字节，剩余 1');
    expect(() => r.take(-1)).toThrow('非法长度: -1');
    // A length near 2^53 is refused without allocating anything.
    expect(() => new WireReader(hex('ff ff ff ff ff ff ff 0f')).lenPrefixed()).toThrow(/读取越界/);
  });

  it('skips each wire type by its size', () => {
    const r = new WireReader(hex('ac 02  02 aa bb  01 02 03 04 05 06 07 08  01 02 03 04  07'));
    for (const t of [WireType.VARINT, WireType.LEN, WireType.I64, WireType.I32]) r.skip(t);
    expect(r.u64()).toBe(7);
    expect(r.eof).toBe(true);
  });
});

describe('WireWriter', () => {
  it('leaves defaults out and grows from a tiny buffer', () => {
    const w = new WireWriter(1)
      .uint64Field(1, 0)
      .boolField(2, false)
      .stringField(3, '')
      .bytesField(4, new Uint8Array(0));
    expect(w.length).toBe(0);
    w.boolField(2, true).stringField(3, 'x'.repeat(200));
    const out = w.finish();
    expect(toHex(out.subarray(0, 5))).toBe('10 01 1a c8 01');
    expect(out.length).toBe(205);
  });

  it('reports failures as WireError', () => {
    expect(() => new WireWriter().tag(0, WireType.VARINT)).toThrow(WireError);
  });
});

describe('writer buffers', () => {
  it('keeps every result its own: finish twice, writes after finish, writers inside each other, one abandoned', () => {
    const w = new WireWriter().stringField(1, 'ab');
    const first = w.finish();
    const second = w.finish();
    second[0] = 0xff;
    w.stringField(2, 'c');
    expect(toHex(w.finish())).toBe('0a 02 61 62 12 01 63');
    expect(toHex(first)).toBe('0a 02 61 62');

    const outer = new WireWriter().uint64Field(1, 5);
    outer.bytesField(2, new WireWriter().stringField(1, 'in').finish());
    expect(toHex(outer.finish())).toBe('08 05 12 04 0a 02 69 6e');

    const abandoned = new WireWriter().stringField(1, 'x');
    expect(() => abandoned.stringField(2, '\ud800')).toThrow('孤立的 UTF-16 高代理项');
    // Many short results at once: none may share bytes with another.
    const results = Array.from({ length: 300 }, (_, i) => new WireWriter().uint64Field(1, i + 1).stringField(2, 'n'.repeat(i % 40)).finish());
    const read = (out: Uint8Array) => {
      const r = new WireReader(out);
      const got: Array<number | string> = [];
      while (!r.eof) got.push(r.tag().wireType === WireType.LEN ? r.string() : r.u64());
      return got;
    };
    results.forEach((out, i) => expect(read(out)).toEqual(i % 40 ? [i + 1, 'n'.repeat(i % 40)] : [i + 1]));
    expect(toHex(first)).toBe('0a 02 61 62');
  });

  it('a frame-payload writer lays out the same bytes as a plain one, large fields included', () => {
    const filled = (n: number, seed: number) => Uint8Array.from({ length: n }, (_, i) => (i * 31 + seed) & 0xff);
    for (const sizes of [[0], [10], [511, 512], [512, 3, 70_000], [100_000, 100_000]]) {
      const plain = new WireWriter();
      const framed = new FramePayloadWriter();
      sizes.forEach((n, i) => {
        const bytes = filled(n, i);
        for (const w of [plain, framed]) w.bytesField(i + 1, bytes).stringField(20, 'x' + i);
      });
      for (const w of [plain, framed]) w.uint64Field(30, 7);
      expect(framed.length).toBe(plain.length);
      expect(framed.finish()).toEqual(plain.finish());
    }
  });
});
