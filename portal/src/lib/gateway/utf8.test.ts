import { describe, expect, it } from 'vitest';
import { utf8Decode, utf8Encode } from './utf8';

const bytes = (...b: number[]) => Uint8Array.from(b);
const long = (s: string) => s.repeat(30); // past the short-text threshold, so the platform path runs too

describe('utf8Encode', () => {
  it.each([
    ['ascii', 'Az', [0x41, 0x7a]],
    ['two bytes', 'é', [0xc3, 0xa9]],
    ['three bytes', '中', [0xe4, 0xb8, 0xad]],
    ['surrogate pair', '😀', [0xf0, 0x9f, 0x98, 0x80]],
  ])('%s', (_name, text, want) => {
    expect(Array.from(utf8Encode(text))).toEqual(want);
    expect(Array.from(utf8Encode(long(text)))).toEqual(Array.from({ length: 30 }, () => want).flat());
  });

  it.each([
    ['high surrogate at the end', 'a\ud83d', '孤立的 UTF-16 高代理项'],
    ['high surrogate before another unit', '\ud83dx', '孤立的 UTF-16 高代理项'],
    ['low surrogate alone', '\ude00', '孤立的 UTF-16 低代理项'],
  ])('refuses a %s, also in long texts', (_name, text, message) => {
    expect(() => utf8Encode(text)).toThrow(message);
    expect(() => utf8Encode(long('x') + text)).toThrow(message);
  });
});

describe('utf8Decode', () => {
  it('keeps a leading BOM and decodes every length class', () => {
    const text = '\ufeffa é 中 😀';
    expect(utf8Decode(utf8Encode(text))).toBe(text);
    expect(utf8Decode(utf8Encode(long(text)))).toBe(long(text));
  });

  it.each([
    ['encoded surrogate', [0xed, 0xa0, 0x80], 'UTF-8 编码了 UTF-16 代理项'],
    ['overlong', [0xc0, 0x80], 'UTF-8 过长编码（overlong）'],
    ['overlong three-byte', [0xe0, 0x80, 0xaf], 'UTF-8 过长编码（overlong）'],
    ['truncated', [0xe4, 0xb8], 'UTF-8 序列被截断'],
    ['bad continuation', [0xe4, 0x41, 0x80], '非法 UTF-8 续接字节 0x41'],
    ['bad lead', [0x80], '非法 UTF-8 起始字节 0x80'],
    ['five-byte lead', [0xf8, 0x80, 0x80, 0x80, 0x80], '非法 UTF-8 起始字节 0xf8'],
    ['above U+10FFFF', [0xf4, 0x90, 0x80, 0x80], '码点超出 U+10FFFF'],
  ])('refuses %s with its own message, also inside long input', (_name, input, message) => {
    expect(() => utf8Decode(bytes(...input))).toThrow(message);
    expect(() => utf8Decode(bytes(...new Array(100).fill(0x61), ...input))).toThrow(message);
  });
});

describe('texts of every length class, the platform paths included', () => {
  // Past 32 Ki units a text no longer goes through the reused buffer; Chinese text needs more room than
  // the first guess, ASCII less.
  const repeated = (unit: string, units: number) => unit.repeat(Math.ceil(units / unit.length));
  const huge = (unit: string) => repeated(unit, 40_000);
  const platform = (text: string) => Array.from(new TextEncoder().encode(text));

  it.each([
    ['ascii', 'json {"a":1} '],
    ['chinese', '中文，标点。'],
    ['emoji', '😀a'],
    ['a replacement character of its own', 'ok \ufffd '],
  ])('%s round-trips byte for byte', (_name, unit) => {
    for (const units of [10, 5_000, 40_000]) {
      const text = repeated(unit, units);
      const bytes = utf8Encode(text);
      expect(Array.from(bytes)).toEqual(platform(text));
      expect(utf8Decode(bytes)).toBe(text);
    }
  });

  it('refuses a lone surrogate anywhere in a long text, and an invalid sequence in long input', () => {
    expect(() => utf8Encode(huge('中文') + '\ud83d')).toThrow('孤立的 UTF-16 高代理项');
    expect(() => utf8Encode(repeated('中文', 1_000) + '\ud83dx')).toThrow('孤立的 UTF-16 高代理项');
    expect(() => utf8Encode('\ude00' + huge('abc'))).toThrow('孤立的 UTF-16 低代理项');
    const bytes = new Uint8Array(utf8Encode(huge('abc')));
    bytes.set([0xc0, 0x80], 30_000);
    expect(() => utf8Decode(bytes)).toThrow('UTF-8 过长编码（overlong）');
  });
});
