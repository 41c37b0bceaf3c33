import { describe, expect, it, vi } from 'vitest';
import {
  buildPricing,
  csvText,
  dayBarHeight,
  formatRecordTime,
  formatUsageCost,
  gatherUsageRecords,
  pagerFigures,
  rangeFor,
  usageCsv,
  USAGE_CSV_HEADER,
  type UsageRecord,
} from './usageModel';

describe('ranges, pager and figures', () => {
  // 23:30 on 10 March in UTC is already 11 March in Shanghai: the range follows UTC.
  const nearMidnight = Date.parse('2024-03-10T23:30:00Z');
  const custom = { from: '2024-01-01', to: '2024-01-31' };
  it.each([
    ['today', { from: '2024-03-10', to: '2024-03-10' }],
    ['7d', { from: '2024-03-04', to: '2024-03-10' }],
    ['30d', { from: '2024-02-10', to: '2024-03-10' }],
    ['custom', custom],
  ] as const)('%s', (kind, want) => expect(rangeFor(kind, nearMidnight, custom)).toEqual(want));

  it.each([
    [0, 120, { first: 1, last: 50, pages: 3 }],
    [2, 120, { first: 101, last: 120, pages: 3 }],
    [0, 0, { first: 0, last: 0, pages: 1 }],
  ])('page %d of %d records', (page, total, want) => expect(pagerFigures(page, total)).toEqual(want));

  it.each([
    [0.5, 'USD', 1, 'en', '$0.5000'],
    [0.5, 'CNY', 7.2, 'en', '3.60 CNY'],
    [0, 'USD', 1, 'en', '$0.00'],
    [2, 'CNY', 7.2, 'zh', '14.40 人民币'],
    [0.01, 'USD', 1, 'zh', '0.0100 美元'],
  ])('%d USD in %s at %d (%s) reads %s', (usd, cur, rate, lang, want) => expect(formatUsageCost(usd, cur, rate, lang)).toBe(want));

  it('cuts record times from the text and gives tiny days a visible bar', () => {
    expect(formatRecordTime('2024-03-10T12:34:56.789Z')).toBe('03-10 12:34:56');
    expect([dayBarHeight(0, 0), dayBarHeight(1, 10_000), dayBarHeight(5_000, 10_000), dayBarHeight(10_000, 10_000)]).toEqual([2, 2, 48, 96]);
  });
});

describe('CSV export', () => {
  const record = (i: number): UsageRecord => ({
    id: `u${i}`,
    ts: '2024-03-10T12:00:00.000Z',
    projectId: 'desktop',
    sessionId: 's1',
    vendor: 'builtin',
    model: 'veyra-chat',
    input: 900,
    output: 40,
    cacheRead: 0,
    cacheWrite: 0,
    costUsd: 0.00051,
    priced: true,
    ok: true,
  });

  function fakeNode(total: number) {
    return {
      usageRecords: vi.fn(async (q: Record<string, unknown>) => {
        const offset = Number(q.offset);
        const n = Math.max(0, Math.min(Number(q.limit), total - offset));
        return { rows: Array.from({ length: n }, (_, i) => record(offset + i)), total };
      }),
    };
  }

  it('gathers 25,000 records as 20,000 lines in batches of 1,000, and 0 records as the header alone', async () => {
    const node = fakeNode(25_000);
    const rows = await gatherUsageRecords(node, { from: '2024-03-01', to: '2024-03-10', projectId: 'desktop' });
    const text = usageCsv(rows);
    const lines = text.split('\n');
    expect(lines.length).toBe(20_001);
    expect(lines[0]).toBe(USAGE_CSV_HEADER);
    expect(text.endsWith('\n')).toBe(false);
    expect(node.usageRecords).toHaveBeenCalledTimes(20);
    expect(node.usageRecords.mock.calls[19][0]).toEqual({ from: '2024-03-01', to: '2024-03-10', projectId: 'desktop', limit: 1_000, offset: 19_000 });

    const empty = fakeNode(0);
    expect(usageCsv(await gatherUsageRecords(empty, { from: 'a', to: 'b' }))).toBe(USAGE_CSV_HEADER);
    expect(empty.usageRecords).toHaveBeenCalledTimes(1);
  });

  it('stops when a node promises more records than its pages hold', async () => {
    const node = { usageRecords: vi.fn(async () => ({ rows: [], total: 1_000_000 })) };
    expect(await gatherUsageRecords(node, { from: 'a', to: 'b' })).toEqual([]);
    expect(node.usageRecords).toHaveBeenCalledTimes(1);
  });

  it('writes an ordinary record exactly as before, an unpriced one with an empty cost', () => {
    expect(usageCsv([record(1), { ...record(2), costUsd: null, priced: false, ok: false }]).split('\n').slice(1)).toEqual([
      '2024-03-10T12:00:00.000Z,desktop,s1,builtin,veyra-chat,900,40,0,0,0.00051,1,1',
      '2024-03-10T12:00:00.000Z,desktop,s1,builtin,veyra-chat,900,40,0,0,,0,0',
    ]);
  });

  it.each([
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['cr\rhere', '"cr\rhere"'],
    ['=HYPERLINK("x")', `"'=HYPERLINK(""x"")"`],
    ['+1', "'+1"],
    ['-2+3', "'-2+3"],
    ['@SUM(A1)', "'@SUM(A1)"],
    // A spreadsheet drops a leading tab or carriage return and reads the rest as a formula.
    ['\t=1+2', "'\t=1+2"],
    ['\r=1+2', `"'\r=1+2"`],
    ['gpt-4o', 'gpt-4o'],
    ['', ''],
  ])('text field %j is written %s', (value, want) => expect(csvText(value)).toBe(want));

  it('an awkward model name keeps the line at twelve fields', () => {
    const line = usageCsv([{ ...record(1), model: 'evil,"model"\n=cmd' }]).slice(USAGE_CSV_HEADER.length + 1);
    expect(line).toBe('2024-03-10T12:00:00.000Z,desktop,s1,builtin,"evil,""model""\n=cmd",900,40,0,0,0.00051,1,1');
  });
});

describe('buildPricing', () => {
  it('drops model-less rows and the US dollar rate, reads numbers leniently, and a later row wins', () => {
    const prices = [
      { vendor: ' deepseek ', model: 'deepseek-*', input: '0.27', output: 'abc', cacheRead: '', cacheWrite: '0.1' },
      { vendor: 'openai', model: '  ', input: '1', output: '2', cacheRead: '', cacheWrite: '' },
      { vendor: 'deepseek', model: 'deepseek-*', input: '0.3', output: '1.1', cacheRead: 'x', cacheWrite: '' },
    ];
    const rates = [
      { code: 'usd', value: '1' },
      { code: ' cny ', value: '7.2' },
      { code: 'eur', value: 'n/a' },
      { code: '', value: '3' },
    ];
    expect(buildPricing(prices, rates)).toEqual({
      vendors: { deepseek: { 'deepseek-*': { input: 0.3, output: 1.1, cacheRead: 0 } } },
      rate: { CNY: 7.2, EUR: 0 },
    });
  });
});
