import { beforeEach, describe, expect, it } from 'vitest';
import {
  activeNodesText,
  cacheSharePercent,
  chargeToCents,
  dayBarHeight,
  dayWithoutYear,
  formatTokensShort,
  formatUsageMoney,
  formatYuanCents,
  quotaPercent,
  readUsageCurrency,
  readUsageRate,
  sortByCost,
  usageRangeDates,
  utcDateOffset,
} from './billingFormat';

describe('yuan amounts from cents', () => {
  it.each([
    [5000, '¥50.00'],
    [1, '¥0.01'],
    [0, '¥0.00'],
    [-250, '¥-2.50'],
    [chargeToCents(0.125), '¥0.13'],
    [chargeToCents(0.145), '¥0.15'],
    [chargeToCents(1.005), '¥1.01'],
    [chargeToCents(-0.145), '¥-0.15'],
    [chargeToCents(0.1 + 0.2), '¥0.30'],
    [chargeToCents(undefined), '¥0.00'],
    [undefined, '—'],
    [null, '—'],
    [NaN, '—'],
    [Infinity, '—'],
  ])('%s → %s', (cents, text) => {
    expect(formatYuanCents(cents as number)).toBe(text);
  });
});

describe('usage money', () => {
  it.each([
    [0.1, 'CNY', 7.2, 'en', '0.7200 CNY'],
    [12.5, 'USD', 7.2, 'en', '$12.50'],
    [0.5, 'USD', 7.2, 'en', '$0.5000'],
    [1, 'USD', 7.2, 'en', '$1.00'],
    [0, 'USD', 7.2, 'en', '$0.00'],
    [12.5, 'USD', 7.2, 'zh', '12.50 美元'],
    [2, 'CNY', 7.2, 'zh', '14.40 人民币'],
    [2, 'CNY', 0, 'en', '2.00 CNY'],
    [2, 'CNY', -3, 'en', '2.00 CNY'],
    [0.1, 'CNY', 20, 'en', '2.00 CNY'],
    [NaN, 'USD', 1, 'en', '$0.00'],
  ])('%s USD as %s at %s in %s → %s', (usd, currency, rate, lang, text) => {
    expect(formatUsageMoney(usd, currency, rate, lang)).toBe(text);
  });
});

describe('token counts', () => {
  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1.0k'],
    [15_400, '15.4k'],
    [999_999, '1000.0k'],
    [1_000_000, '1.00M'],
    [2_345_678, '2.35M'],
  ])('%s → %s', (n, text) => {
    expect(formatTokensShort(n)).toBe(text);
  });
});

describe('usage figures', () => {
  it('quota bars: a zero limit fills up, never past full', () => {
    expect(quotaPercent(3, 0)).toBe(100);
    expect(quotaPercent(1, 4)).toBe(25);
    expect(quotaPercent(0, 0)).toBe(0);
    expect(quotaPercent(9, 3)).toBe(100);
  });

  it('active devices show the billed count only when it differs', () => {
    expect(activeNodesText(3, 2)).toBe('3 / 2');
    expect(activeNodesText(2, 2)).toBe('2');
  });

  it('cache share rounds to whole per cent and is 0 without input', () => {
    expect(cacheSharePercent(12000, 800)).toBe(7);
    expect(cacheSharePercent(3, 2)).toBe(67);
    expect(cacheSharePercent(0, 50)).toBe(0);
  });

  it('day bars scale to the busiest day with a 2 px floor', () => {
    expect(dayBarHeight(100, 100)).toBe(96);
    expect(dayBarHeight(50, 100)).toBe(48);
    expect(dayBarHeight(1, 1000)).toBe(2);
    expect(dayBarHeight(0, 0)).toBe(2);
    expect(dayWithoutYear('2026-12-14')).toBe('12-14');
  });

  it('devices by cost, ties by input tokens', () => {
    const rows = [
      { nodeId: 'a', agg: { costUsd: 1, input: 10 } },
      { nodeId: 'b', agg: { costUsd: 2, input: 1 } },
      { nodeId: 'c', agg: { costUsd: 1, input: 50 } },
      { nodeId: 'd', agg: {} },
    ];
    expect(sortByCost(rows).map((r) => r.nodeId)).toEqual(['b', 'c', 'a', 'd']);
  });
});

describe('usage range dates (UTC)', () => {
  // 00:30 on 1 March in Shanghai is still 28 February in UTC.
  const now = Date.parse('2026-02-28T16:30:00Z');
  it.each([
    ['today', { from: '2026-02-28', to: '2026-02-28' }],
    ['7d', { from: '2026-02-22', to: '2026-02-28' }],
    ['30d', { from: '2026-01-30', to: '2026-02-28' }],
  ] as const)('%s', (range, dates) => {
    expect(usageRangeDates(range, now)).toEqual(dates);
  });

  it('crosses a year', () => {
    expect(utcDateOffset(29, Date.parse('2026-01-10T00:00:00Z'))).toBe('2025-12-12');
  });
});

describe('stored currency and rate', () => {
  beforeEach(() => localStorage.clear());
  it.each([
    [null, 7.2],
    ['', 7.2],
    ['abc', 7.2],
    ['0', 7.2],
    ['6.9', 6.9],
  ])('rate %s → %s', (stored, rate) => {
    if (stored !== null) localStorage.setItem('vyagent.usage.rate', stored);
    expect(readUsageRate()).toBe(rate);
  });

  it('currency defaults to USD', () => {
    expect(readUsageCurrency()).toBe('USD');
    localStorage.setItem('vyagent.usage.currency', 'CNY');
    expect(readUsageCurrency()).toBe('CNY');
  });
});
