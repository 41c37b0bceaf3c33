// The hosted-model API account as the Hub answers it, and what the workspace card and the API page both
// make of it: usage totals, the local-day ranges they ask for, and short token counts.

import { formatTokensShort as formatCountShort } from '../../tools/nodeInfo/hostFormat';

export interface ApiUsageRow {
  day?: string;
  model?: string;
  requests?: number;
  prompt_tokens?: number;
  completion_tokens?: number;
  charge?: number;
}

export interface ApiUsageSummary {
  requests?: number;
  prompt_tokens?: number;
  completion_tokens?: number;
  charge?: number;
}

export interface ApiRecharge {
  id: string;
  amount: number;
  balance_after: number;
  created_at: string;
  provider?: string | null;
  channel?: string | null;
  note?: string | null;
}

/** Amounts are yuan. The keys are the Hub's, partly camelCase and partly snake_case. */
export interface ApiServiceView {
  linked: boolean;
  gatewayConfigured: boolean;
  provisionError?: string | null;
  balance?: { available?: number; reserved?: number; ledger_balance?: number };
  bonusYuan?: number;
  usage?: { summary?: ApiUsageSummary | null; items?: ApiUsageRow[]; group_by?: 'day' | 'model' | string };
  nodes?: { activeTotal?: number; total?: number };
  recharges?: { total?: number; items?: ApiRecharge[] };
  request?: { status: string; at?: string | null } | null;
}

export interface UsageTotals {
  requests: number;
  tokens: number;
  charge: number;
}

export const ZERO_TOTALS: UsageTotals = { requests: 0, tokens: 0, charge: 0 };

/** A figure as a number; missing or unreadable counts 0. */
export function numberOf(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value ?? 0);
  return Number.isFinite(n) ? n : 0;
}

export function readUsageTotals(view: ApiServiceView | null | undefined): UsageTotals {
  const summary = view?.usage?.summary;
  if (!summary) return ZERO_TOTALS;
  return {
    requests: numberOf(summary.requests),
    tokens: numberOf(summary.prompt_tokens) + numberOf(summary.completion_tokens),
    charge: numberOf(summary.charge),
  };
}

/** Local midnight of the day of `now`, as UTC ISO text ("…T16:00:00.000Z" for midnight in UTC+8). */
export function startOfTodayIso(now: Date | number = Date.now()): string {
  return startOfDaysAgoIso(1, now);
}

/**
 * Local midnight k − 1 calendar days before the day of `now` (k = the whole part of `days`, at least 1), so
 * 30 starts a range of 30 days that includes today. Counted on the local calendar: a change to or from
 * summer time in between still lands on midnight.
 */
export function startOfDaysAgoIso(days: number, now: Date | number = Date.now()): string {
  const k = Math.max(1, Math.trunc(Number.isFinite(days) ? days : 1));
  const d = new Date(now);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - (k - 1), 0, 0, 0, 0).toISOString();
}

/** 999 → "999", 1500 → "1.5k", 1234567 → "1.23M"; the count read as a number, missing counts 0. */
export function formatTokensShort(count: unknown): string {
  return formatCountShort(numberOf(count));
}

/** Usage rows by model: highest charge first; by day: latest day first. Equal rows keep the Hub's order. */
export function sortUsageRows(rows: readonly ApiUsageRow[] | null | undefined, by: 'day' | 'model'): ApiUsageRow[] {
  const list = [...(rows ?? [])];
  if (by === 'model') return list.sort((a, b) => numberOf(b.charge) - numberOf(a.charge));
  return list.sort((a, b) => {
    const x = a.day ?? '';
    const y = b.day ?? '';
    return x < y ? 1 : x > y ? -1 : 0;
  });
}
