import { describe, expect, it } from 'vitest';
import { currencyName, formatCost, formatMoney, formatTokens, totalTokens, usageDateRange } from './usageFormat';

describe('formatTokens', () => {
  it.each([
    [999, '999'],
    [999.6, '1000'],
    [1500, '1.5k'],
    [2_340_000, '2.34M'],
    [3_456_000_000, '3.46B'],
    [-5, '0'],
    [0, '0'],
    [Number.NaN, '0'],
    [Number.POSITIVE_INFINITY, '0'],
  ])('%d gives %s', (n, want) => expect(formatTokens(n)).toBe(want));
});

describe('formatMoney', () => {
  it.each([
    [0.005, 'CNY', 7.2, 'en', '0.0360 CNY'],
    [12, 'USD', 1, 'en', '$12.00'],
    [1, 'EUR', 0, 'zh', '1.00 欧元'],
    [12, 'USD', 7.2, 'zh', '12.00 美元'],
    [2, 'cny', 7.2, 'zh', '14.40 人民币'],
    [1, 'XYZ', 2, 'zh', '2.00 XYZ'],
    [Number.NaN, 'USD', 1, 'en', '$0.00'],
    [0.01, 'USD', 1, 'en', '$0.01'],
  ])('%d USD as %s at %d in %s gives %s', (amount, currency, rate, lang, want) => {
    expect(formatMoney(amount, currency, rate, lang)).toBe(want);
  });

  it('defaults to US dollars in Chinese', () => expect(formatMoney(3)).toBe('3.00 美元'));
});

describe('currencyName', () => {
  it.each([
    ['jpy', 'zh', '日元'],
    ['MYR', 'zh', '马来西亚林吉特'],
    ['XYZ', 'zh', 'XYZ'],
    ['CNY', 'en', 'CNY'],
  ])('%s in %s is %s', (code, lang, want) => expect(currencyName(code, lang)).toBe(want));
});

describe('usageDateRange', () => {
  const now = Date.UTC(2024, 2, 10, 23, 30);
  it.each([
    [7, { from: '2024-03-04', to: '2024-03-10' }],
    [0, { from: '2024-03-10', to: '2024-03-10' }],
    [1.9, { from: '2024-03-10', to: '2024-03-10' }],
    [30, { from: '2024-02-10', to: '2024-03-10' }],
  ])('%d days', (days, want) => expect(usageDateRange(days, now)).toEqual(want));

  it('uses the UTC date, not the local one', () => {
    expect(usageDateRange(1, new Date('2024-01-01T00:30:00+08:00'))).toEqual({ from: '2023-12-31', to: '2023-12-31' });
  });
});

describe('totalTokens and formatCost', () => {
  it.each([
    [{ input: 10, output: 5 }, 15],
    [{ input: 10 }, 10],
    [{}, 0],
    [null, 0],
    [{ input: -20, output: 5 }, 0],
  ])('totalTokens(%o) = %d', (usage, want) => expect(totalTokens(usage)).toBe(want));

  it.each([
    [{ costUsd: 0, unpriced: 3 }, '—'],
    [{ unpriced: 1 }, '—'],
    [{ costUsd: 0 }, '$0.00'],
    [{ costUsd: 1.5, unpriced: 3 }, '$1.50'],
  ])('formatCost(%o) = %s', (usage, want) => expect(formatCost(usage, 'USD', 1, 'en')).toBe(want));
});
