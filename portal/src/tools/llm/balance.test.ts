import { describe, expect, it } from 'vitest';
import { formatYuan, shortfallOf, topupLink } from './balance';

describe('balance figures', () => {
  it.each([
    [12.3, '¥12.30'],
    [0, '¥0.00'],
    [Number.NaN, '—'],
    ['5', '—'],
    [undefined, '—'],
  ])('formatYuan(%s) = %s', (amount, want) => expect(formatYuan(amount)).toBe(want));

  it.each([
    [3.5, 1.25, 2.25],
    [3.5, 3.5, null],
    [1, 2, null],
    [null, 2, null],
    [3.5, undefined, null],
  ])('shortfallOf(%s, %s) = %s', (needed, available, want) => expect(shortfallOf(needed, available)).toBe(want));

  it.each([
    ['https://pay.example/topup', 2.25, 'https://pay.example/topup?amount=3'],
    ['https://pay.example/topup?from=node', 0.2, 'https://pay.example/topup?from=node&amount=1'],
    ['http://pay.example/', null, 'http://pay.example/'],
    ['javascript:alert(1)', 2, null],
    ['file:///etc/passwd', null, null],
    ['', 2, null],
    [undefined, 2, null],
  ])('topupLink(%s, %s) = %s', (url, short, want) => expect(topupLink(url, short)).toBe(want));
});
