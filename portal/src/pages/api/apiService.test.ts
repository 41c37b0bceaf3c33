import { afterEach, describe, expect, it } from 'vitest';
import { formatTokensShort, readUsageTotals, sortUsageRows, startOfDaysAgoIso, startOfTodayIso, type ApiServiceView } from './apiService';

// The day ranges are counted on the device's calendar; Node reads TZ again whenever it is set.
const originalTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = originalTz;
});

describe('local-day ranges', () => {
  it.each<[string, string, number, string]>([
    // zone, now, days, expected start
    ['Asia/Shanghai', '2026-04-30T15:59:59.000Z', 30, '2026-03-31T16:00:00.000Z'], // 23:59 on 30 April
    ['Asia/Shanghai', '2026-04-29T16:00:00.000Z', 30, '2026-03-31T16:00:00.000Z'], // 00:00 on 30 April
    ['Asia/Shanghai', '2026-04-29T15:59:59.999Z', 1, '2026-04-28T16:00:00.000Z'], // still 29 April
    ['Asia/Shanghai', '2026-04-30T03:00:00.000Z', 0, '2026-04-29T16:00:00.000Z'],
    ['Asia/Shanghai', '2026-04-30T03:00:00.000Z', 0.5, '2026-04-29T16:00:00.000Z'],
    ['Asia/Shanghai', '2026-04-30T03:00:00.000Z', 2.9, '2026-04-28T16:00:00.000Z'],
    // Berlin moves to summer time on 29 March 2026: 30 April's range starts at winter midnight (UTC+1).
    ['Europe/Berlin', '2026-04-30T12:00:00.000Z', 30, '2026-03-31T22:00:00.000Z'],
    ['Europe/Berlin', '2026-04-10T12:00:00.000Z', 30, '2026-03-11T23:00:00.000Z'],
    ['Europe/Berlin', '2026-03-29T12:00:00.000Z', 1, '2026-03-28T23:00:00.000Z'], // the day of the change
    ['Europe/Berlin', '2026-10-25T20:00:00.000Z', 2, '2026-10-23T22:00:00.000Z'], // back to winter time
    ['America/New_York', '2026-03-09T03:30:00.000Z', 1, '2026-03-08T05:00:00.000Z'], // 23:30 on 8 March, after the change
  ])('%s at %s, %s days → %s', (zone, now, days, expected) => {
    process.env.TZ = zone;
    expect(startOfDaysAgoIso(days, new Date(now))).toBe(expected);
  });

  it('one day, or none, is today', () => {
    process.env.TZ = 'Asia/Shanghai';
    const now = new Date('2026-12-14T04:00:00.000Z');
    expect(startOfTodayIso(now)).toBe('2026-12-13T16:00:00.000Z');
    expect(startOfDaysAgoIso(0, now)).toBe(startOfTodayIso(now));
  });
});

describe('formatTokensShort', () => {
  it.each<[unknown, string]>([
    [999, '999'],
    [1000, '1.0k'],
    [1500, '1.5k'],
    [999999, '1000.0k'],
    [1000000, '1.00M'],
    [1234567, '1.23M'],
    [undefined, '0'],
    ['2500', '2.5k'],
  ])('%j → %s', (count, text) => {
    expect(formatTokensShort(count)).toBe(text);
  });
});

describe('readUsageTotals', () => {
  it.each<[string, ApiServiceView | null, { requests: number; tokens: number; charge: number }]>([
    ['no view', null, { requests: 0, tokens: 0, charge: 0 }],
    ['no summary', { linked: true, gatewayConfigured: true, usage: { items: [] } }, { requests: 0, tokens: 0, charge: 0 }],
    ['missing members count 0', { linked: true, gatewayConfigured: true, usage: { summary: { requests: 4, prompt_tokens: 100 } } }, { requests: 4, tokens: 100, charge: 0 }],
    ['a full summary', { linked: true, gatewayConfigured: true, usage: { summary: { requests: 9, prompt_tokens: 1000, completion_tokens: 500, charge: 1.25 } } }, { requests: 9, tokens: 1500, charge: 1.25 }],
  ])('%s', (_name, view, totals) => {
    expect(readUsageTotals(view)).toEqual(totals);
  });
});

describe('sortUsageRows', () => {
  const rows = [
    { day: '2026-12-01', model: 'a', charge: 1 },
    { day: '2026-12-03', model: 'b', charge: 3 },
    { day: '2026-12-02', model: 'c' },
    { day: '2026-12-02', model: 'd', charge: 3 },
  ];
  it('by model: highest charge first, a missing charge counting 0, equal rows in the Hub\'s order', () => {
    expect(sortUsageRows(rows, 'model').map((r) => r.model)).toEqual(['b', 'd', 'a', 'c']);
  });
  it('by day: latest first, equal days in the Hub\'s order', () => {
    expect(sortUsageRows(rows, 'day').map((r) => r.model)).toEqual(['b', 'c', 'd', 'a']);
  });
});
