// The figures of the subscription and usage tabs: yuan amounts from cents, quota bars, the usage report's
// date range, token counts, cache share, bar heights and the usage money text in the chosen currency.

import { currencyName, DEFAULT_USAGE_CURRENCY, DEFAULT_USAGE_RATE, USAGE_CURRENCY_KEY, USAGE_RATE_KEY } from '../../../ui/format';
import { formatTokensShort } from '../../../tools/nodeInfo/hostFormat';
import { formatYuan, yuanToCents } from '../../topup/formatYuan';

export { formatTokensShort };

/** Cents of yuan as "¥" and two decimals; "—" for a missing or non-finite amount. */
export function formatYuanCents(cents: number | null | undefined): string {
  return typeof cents === 'number' && Number.isFinite(cents) ? formatYuan(cents / 100) : '—';
}

/**
 * A model usage day's charge arrives in yuan; the table shows it to the nearest whole cent, a half away from
 * zero as every other money text does (0.145 is ¥0.15, not the ¥0.14 that 0.145 × 100 = 14.4999… gives).
 */
export function chargeToCents(chargeYuan: number | null | undefined): number {
  return typeof chargeYuan === 'number' && Number.isFinite(chargeYuan) ? yuanToCents(chargeYuan) : 0;
}

/** How full a quota bar is, in per cent: a limit of 0 counts as 1, and the bar never overflows. */
export function quotaPercent(used: number, limit: number): number {
  const u = Number.isFinite(used) ? used : 0;
  const l = Number.isFinite(limit) ? limit : 0;
  return Math.min(100, (u / Math.max(1, l)) * 100);
}

/** "3 / 2" when some active devices are not billed; just "2" when all are. */
export function activeNodesText(active: number, billable: number): string {
  return active === billable ? String(active) : `${active} / ${billable}`;
}

export type UsageRange = 'today' | '7d' | '30d';
export const USAGE_RANGES: readonly UsageRange[] = ['today', '7d', '30d'];
const RANGE_DAYS_BACK: Record<UsageRange, number> = { today: 0, '7d': 6, '30d': 29 };

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The UTC calendar date `daysBack` days before `now`, written YYYY-MM-DD. */
export function utcDateOffset(daysBack: number, now: Date | number = Date.now()): string {
  const d = new Date(typeof now === 'number' ? now : now.getTime());
  d.setUTCDate(d.getUTCDate() - daysBack);
  return `${String(d.getUTCFullYear()).padStart(4, '0')}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;
}

/** The report's dates for a range: always up to today (UTC). */
export function usageRangeDates(range: UsageRange, now: Date | number = Date.now()): { from: string; to: string } {
  return { from: utcDateOffset(RANGE_DAYS_BACK[range], now), to: utcDateOffset(0, now) };
}

const finite = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The cached share of the input tokens in whole per cent; 0 without input. */
export function cacheSharePercent(input: number, cacheRead: number): number {
  const i = finite(input);
  return i > 0 ? Math.round((finite(cacheRead) / i) * 100) : 0;
}

/** An exchange rate that cannot be one (0, negative, not a number) converts nothing. */
const usableRate = (rate: number) => (Number.isFinite(rate) && rate > 0 ? rate : 1);

/**
 * A cost in US dollars in the display currency: four decimals for amounts between 0 and 1 once converted
 * (single calls cost fractions of a cent), two otherwise; the Chinese interface names the currency in words.
 */
export function formatUsageMoney(amountUsd: number, currency: string, rate: number, language: string): string {
  const isUsd = currency.toUpperCase() === 'USD';
  const value = finite(amountUsd) * (isUsd ? 1 : usableRate(rate));
  const text = value.toFixed(value > 0 && value < 1 ? 4 : 2);
  if (language === 'zh') return `${text} ${currencyName(currency, 'zh')}`;
  return isUsd ? `$${text}` : `${text} ${currency}`;
}

export const USAGE_BAR_MAX_PX = 96;

/** A day's bar: proportional to the busiest day, never thinner than 2 px so that a quiet day still shows. */
export function dayBarHeight(tokens: number, busiest: number): number {
  return Math.round(Math.max(2, (finite(tokens) / Math.max(1, finite(busiest))) * USAGE_BAR_MAX_PX));
}

/** "2026-12-14" → "12-14". */
export const dayWithoutYear = (key: string): string => key.replace(/^\d{4}-/, '');

export interface NodeUsageRow {
  nodeId: string;
  agg: { calls?: number; input?: number; output?: number; costUsd?: number };
}

/** Costliest device first; equal costs by input tokens, the larger first. */
export function sortByCost<R extends NodeUsageRow>(rows: readonly R[]): R[] {
  return [...rows].sort((a, b) => finite(b.agg?.costUsd) - finite(a.agg?.costUsd) || finite(b.agg?.input) - finite(a.agg?.input));
}

function storedValue(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function storeValue(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // A refused storage only means the choice is not remembered.
  }
}

/** The display currency shared with the workspace's usage card. */
export function readUsageCurrency(): string {
  return storedValue(USAGE_CURRENCY_KEY) || DEFAULT_USAGE_CURRENCY;
}

/** The stored rate; a missing one, one that is not a number, or 0 reads as the default. */
export function readUsageRate(): number {
  const raw = storedValue(USAGE_RATE_KEY);
  const rate = raw === null || raw.trim() === '' ? NaN : Number(raw);
  return Number.isFinite(rate) && rate !== 0 ? rate : DEFAULT_USAGE_RATE;
}

export const writeUsageCurrency = (currency: string) => storeValue(USAGE_CURRENCY_KEY, currency);
export const writeUsageRate = (rate: number) => storeValue(USAGE_RATE_KEY, String(rate));
