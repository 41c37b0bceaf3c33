import { beforeEach, describe, expect, it } from 'vitest';
import type { UsageAgg, UsageReport } from '../../lib/hub/types';
import { USAGE_RATE_KEY } from '../../ui/format';
import { buildUsageRows, dayBarHeights, isProjectBreakdownMissing, readUsageRate, sharePercent } from './usageModel';

// The usage breakdown's rows, order and shares, the day bars, and the stored rate.

const agg = (over: Partial<UsageAgg>): UsageAgg => ({ calls: 1, input: 0, output: 0, cacheRead: 0, costUsd: 0, unpriced: 0, ...over });
const report = (over: Partial<UsageReport>): UsageReport => ({ total: agg({}), days: [], nodes: [], projects: [], ...over });

describe('buildUsageRows', () => {
  it('orders by cost, then tokens, keeping the Hub order for ties; shares are by tokens', () => {
    const r = report({
      nodes: [
        { nodeId: 'a', nodeLabel: 'A', agg: agg({ costUsd: 1, input: 100 }) },
        { nodeId: 'b', nodeLabel: 'B', agg: agg({ costUsd: 2, input: 100 }) },
        { nodeId: 'c', nodeLabel: 'C', agg: agg({ costUsd: 1, input: 500, output: 200, cacheRead: 9999 }) },
        { nodeId: 'd', nodeLabel: 'D', agg: agg({ costUsd: 1, input: 100 }) },
      ],
    });
    const rows = buildUsageRows(r, 'node');
    expect(rows.map((x) => [x.key, x.tokens, x.ratio])).toEqual([
      ['b', 100, 0.1],
      ['c', 700, 0.7],
      ['a', 100, 0.1],
      ['d', 100, 0.1],
    ]);
  });

  it.each([
    ['named project', { projectName: 'Web', nodeLabel: 'Desk' }, { name: 'Web' }],
    ['no project name: its id, at its device', { projectName: undefined, nodeLabel: ' Desk ' }, { name: 'p1', sub: '@ Desk' }],
    ['null name and an empty label: the device id', { projectName: null, nodeLabel: '' }, { name: 'p1', sub: '@ n1' }],
    ['an empty name is kept, with the device beside it', { projectName: '', nodeLabel: 'Desk' }, { name: '', sub: '@ Desk' }],
  ])('project row: %s', (_name, over, expected) => {
    const row = buildUsageRows(report({ projects: [{ nodeId: 'n1', projectId: 'p1', agg: agg({}), ...over } as UsageReport['projects'][number]] }), 'project')[0];
    expect({ key: row?.key, name: row?.name, ...(row?.sub ? { sub: row.sub } : {}) }).toEqual({ key: 'n1/p1', ...expected });
  });

  it.each([
    ['Desk', { name: 'Desk', title: 'Desk · n1' }],
    ['  ', { name: 'n1', title: 'n1' }],
  ])('device row labelled %j', (nodeLabel, expected) => {
    const row = buildUsageRows(report({ nodes: [{ nodeId: 'n1', nodeLabel, agg: agg({}) }] }), 'node')[0];
    expect({ name: row?.name, title: row?.title }).toEqual(expected);
  });

  it('no report or no list gives no rows, and zero tokens a zero share', () => {
    expect(buildUsageRows(null, 'project')).toEqual([]);
    expect(buildUsageRows({ total: agg({}) } as UsageReport, 'node')).toEqual([]);
    expect(buildUsageRows(report({ nodes: [{ nodeId: 'n', nodeLabel: 'N', agg: agg({}) }] }), 'node')[0]?.ratio).toBe(0);
  });
});

it.each([
  ['project', { projects: [], nodes: [{ nodeId: 'a', nodeLabel: '', agg: agg({}) }] }, true],
  ['node', { projects: [], nodes: [{ nodeId: 'a', nodeLabel: '', agg: agg({}) }] }, false],
  ['project', { projects: [], nodes: [] }, false],
] as const)('missing project breakdown for %s over %j: %s', (grouping, over, missing) => {
  expect(isProjectBreakdownMissing(report(over as unknown as Partial<UsageReport>), grouping)).toBe(missing);
});

it('day bars: the busiest day is full height, an empty day a 2 px sliver', () => {
  expect(dayBarHeights([{ agg: agg({ input: 0 }) }, { agg: agg({ input: 500 }) }, { agg: agg({ input: 1000, output: 1000 }) }])).toEqual([2, 14, 56]);
  expect(dayBarHeights([{ agg: {} }])).toEqual([2]);
  expect([sharePercent(0.426), sharePercent(-1), sharePercent(1.2)]).toEqual([43, 0, 100]);
});

describe('stored rate', () => {
  beforeEach(() => localStorage.clear());
  it.each([
    [null, 7.2],
    ['6.9', 6.9],
    ['0', 7.2],
    ['abc', 7.2],
    ['', 7.2],
  ])('%j reads %j', (stored, rate) => {
    if (stored !== null) localStorage.setItem(USAGE_RATE_KEY, stored);
    expect(readUsageRate()).toBe(rate);
  });
});
