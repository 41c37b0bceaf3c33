// What the usage card derives from the Hub's usage reports: the breakdown rows by workspace or device,
// their order and shares, the day bars, and the display currency and rate kept in local storage.

import type { UsageAgg, UsageReport } from '../../lib/hub/types';
import { DEFAULT_USAGE_CURRENCY, DEFAULT_USAGE_RATE, USAGE_CURRENCY_KEY, USAGE_RATE_KEY, totalTokens } from '../../ui/format';

export type UsageGrouping = 'project' | 'node';

export const EMPTY_USAGE_AGG: UsageAgg = Object.freeze({ calls: 0, input: 0, output: 0, cacheRead: 0, costUsd: 0, unpriced: 0 });

export interface UsageRowData {
  key: string;
  name: string;
  sub?: string;
  title?: string;
  tokens: number;
  ratio: number;
  agg: UsageAgg;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const aggOf = (agg: Partial<UsageAgg> | null | undefined): UsageAgg => ({
  calls: num(agg?.calls),
  input: num(agg?.input),
  output: num(agg?.output),
  cacheRead: num(agg?.cacheRead),
  costUsd: num(agg?.costUsd),
  unpriced: num(agg?.unpriced),
});

/** A report's total with missing members as 0; all zeros without a report. */
export const totalOf = (report: UsageReport | null | undefined): UsageAgg => aggOf(report?.total);

/** Costlier first, then more tokens; rows equal in both keep the Hub's order (the sort is stable). */
export function compareUsageRows(a: Pick<UsageRowData, 'agg' | 'tokens'>, b: Pick<UsageRowData, 'agg' | 'tokens'>): number {
  return b.agg.costUsd - a.agg.costUsd || b.tokens - a.tokens;
}

const trimmed = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

export function buildUsageRows(report: UsageReport | null | undefined, grouping: UsageGrouping): UsageRowData[] {
  if (!report) return [];
  const rows: Omit<UsageRowData, 'ratio'>[] =
    grouping === 'project'
      ? (report.projects ?? []).map((p) => {
          const agg = aggOf(p.agg);
          const named = p.projectName != null && p.projectName !== '';
          return {
            key: p.nodeId + '/' + p.projectId,
            name: p.projectName != null ? p.projectName : p.projectId,
            ...(named ? {} : { sub: '@ ' + (trimmed(p.nodeLabel) || p.nodeId) }),
            tokens: totalTokens(agg),
            agg,
          };
        })
      : (report.nodes ?? []).map((n) => {
          const agg = aggOf(n.agg);
          const label = trimmed(n.nodeLabel);
          return {
            key: n.nodeId,
            name: label || n.nodeId,
            title: label ? label + ' · ' + n.nodeId : n.nodeId,
            tokens: totalTokens(agg),
            agg,
          };
        });
  // The share is by tokens even though the order puts cost first.
  const sum = Math.max(1, rows.reduce((s, r) => s + r.tokens, 0));
  return rows.map((r) => ({ ...r, ratio: r.tokens / sum })).sort(compareUsageRows);
}

/** The Hub split usage by device but not by workspace (an older Hub or device). */
export function isProjectBreakdownMissing(report: UsageReport | null | undefined, grouping: UsageGrouping): boolean {
  return grouping === 'project' && !!report && (report.projects ?? []).length === 0 && (report.nodes ?? []).length > 0;
}

/** A share as a whole percent within 0 and 100. */
export const sharePercent = (ratio: number) => Math.min(100, Math.max(0, Math.round(ratio * 100)));

export const DAY_BAR_MAX_PX = 56;

/** Each day's bar height: the busiest day is full height, a day without tokens still shows a sliver. */
export function dayBarHeights(days: ReadonlyArray<{ agg: Partial<UsageAgg> }>): number[] {
  const tokens = days.map((d) => totalTokens(d.agg));
  const scale = Math.max(1, ...tokens);
  return tokens.map((n) => Math.max(2, Math.round((n / scale) * DAY_BAR_MAX_PX)));
}

export function readUsageCurrency(): string {
  try {
    return localStorage.getItem(USAGE_CURRENCY_KEY) || DEFAULT_USAGE_CURRENCY;
  } catch {
    return DEFAULT_USAGE_CURRENCY;
  }
}

/** The stored rate; a stored 0 or a text that is not a number reads as the default. */
export function readUsageRate(): number {
  try {
    const stored = Number(localStorage.getItem(USAGE_RATE_KEY));
    return Number.isFinite(stored) && stored !== 0 ? stored : DEFAULT_USAGE_RATE;
  } catch {
    return DEFAULT_USAGE_RATE;
  }
}

export function storeUsageDisplay(currency: string, rate: number): void {
  try {
    localStorage.setItem(USAGE_CURRENCY_KEY, currency);
    localStorage.setItem(USAGE_RATE_KEY, String(rate));
  } catch {
    // Not kept: the next visit shows the defaults.
  }
}
