// The usage dialog's arithmetic: date ranges in UTC days, paging, the cost form, the chart's bar heights,
// the CSV export and the price table the pricing dialog sends back.

import type { UsageQuery } from '../../lib/node';
import { currencyName, usageDateRange } from '../../ui/format';

export type UsageRangeKind = 'today' | '7d' | '30d' | 'custom';
export const USAGE_RANGES: readonly UsageRangeKind[] = ['today', '7d', '30d', 'custom'];
export const USAGE_PAGE_SIZE = 50;
export const USAGE_EXPORT_BATCH = 1_000;
export const USAGE_EXPORT_CAP = 20_000;

export interface DayRange {
  from: string;
  to: string;
}

const RANGE_DAYS: Record<Exclude<UsageRangeKind, 'custom'>, number> = { today: 1, '7d': 7, '30d': 30 };

/** The UTC calendar days a range covers; "custom" takes the two dates the user typed. */
export function rangeFor(kind: UsageRangeKind, now: number, custom: DayRange): DayRange {
  return kind === 'custom' ? custom : usageDateRange(RANGE_DAYS[kind], now);
}

/** The pager's figures for a page counted from 0. */
export function pagerFigures(page: number, total: number) {
  const first = total > 0 ? page * USAGE_PAGE_SIZE + 1 : 0;
  const last = Math.min((page + 1) * USAGE_PAGE_SIZE, total);
  const pages = Math.max(1, Math.ceil(total / USAGE_PAGE_SIZE));
  return { first, last, pages };
}

/** An amount in US dollars in the chosen currency: four decimals for a value between 0 and 1, else two. */
export function formatUsageCost(usd: number, currency: string, rate: number, language: string): string {
  const isUsd = currency.toUpperCase() === 'USD';
  const value = (Number.isFinite(usd) ? usd : 0) * (isUsd ? 1 : rate);
  const text = value.toFixed(value > 0 && value < 1 ? 4 : 2);
  if (language === 'zh') return `${text} ${currencyName(currency, 'zh')}`;
  return isUsd ? `$${text}` : `${text} ${currency}`;
}

/** "2024-03-10T12:34:56.789Z" → "03-10 12:34:56", cut from the text as the node wrote it. */
export const formatRecordTime = (iso: unknown): string => (typeof iso === 'string' ? iso.replace('T', ' ').slice(5, 19) : '');

/** A day's bar in pixels: its share of the largest day over 96 px, never thinner than 2 px. */
export function dayBarHeight(tokens: number, largest: number): number {
  return Math.max(2, Math.round((tokens / Math.max(1, largest)) * 96));
}

export interface UsageRecord {
  id?: string;
  ts?: string;
  projectId?: string;
  sessionId?: string;
  vendor?: string;
  model?: string;
  input?: number;
  output?: number;
  cacheRead?: number;
  cacheWrite?: number;
  costUsd?: number | null;
  priced?: boolean;
  ok?: boolean;
}

export const USAGE_CSV_HEADER = 'ts,projectId,sessionId,vendor,model,input,output,cacheRead,cacheWrite,costUsd,priced,ok';

// A text that a spreadsheet would read as a formula gets a leading apostrophe, so opening the export never
// runs what a model or vendor name smuggled in. A leading tab or carriage return counts: spreadsheets skip it.
const FORMULA_START = /^[=+\-@\t\r]/;
const NEEDS_QUOTES = /[",\r\n]/;

/** One text field: guarded against formulas, and quoted (quotes doubled) only when it must be. */
export function csvText(value: unknown): string {
  let text = value === null || value === undefined ? '' : String(value);
  if (FORMULA_START.test(text)) text = "'" + text;
  return NEEDS_QUOTES.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

const csvNumber = (v: unknown): string => (typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
const flag = (v: unknown): string => (v ? '1' : '0');

export function usageCsvLine(r: UsageRecord): string {
  return [
    csvText(r.ts),
    csvText(r.projectId),
    csvText(r.sessionId),
    csvText(r.vendor),
    csvText(r.model),
    csvNumber(r.input),
    csvNumber(r.output),
    csvNumber(r.cacheRead),
    csvNumber(r.cacheWrite),
    r.costUsd === null ? '' : csvNumber(r.costUsd),
    flag(r.priced),
    flag(r.ok),
  ].join(',');
}

/** The header and one line per record, joined by line feeds (none after the last line). */
export function usageCsv(records: readonly UsageRecord[]): string {
  return [USAGE_CSV_HEADER, ...records.map(usageCsvLine)].join('\n');
}

export interface UsageRecordsQuery {
  from: string;
  to: string;
  projectId?: string;
}

/** Reads the records of a range in batches until the node has no more or the cap is reached. */
export async function gatherUsageRecords(client: { usageRecords(query: UsageQuery): Promise<any> }, query: UsageRecordsQuery): Promise<UsageRecord[]> {
  const out: UsageRecord[] = [];
  for (let offset = 0; out.length < USAGE_EXPORT_CAP; offset += USAGE_EXPORT_BATCH) {
    const answer: { rows?: UsageRecord[]; total?: number } | null = await client.usageRecords({ ...query, limit: USAGE_EXPORT_BATCH, offset });
    const rows = Array.isArray(answer?.rows) ? answer.rows : [];
    out.push(...rows);
    const total = typeof answer?.total === 'number' ? answer.total : 0;
    // A node whose total promises more than its pages hold would otherwise be asked forever.
    if (rows.length === 0 || offset + USAGE_EXPORT_BATCH >= total) break;
  }
  return out.slice(0, USAGE_EXPORT_CAP);
}

export const usageExportName = (projectId: string | undefined, range: DayRange): string =>
  `usage-${projectId || 'node'}-${range.from}_${range.to}.csv`;

/** Prices per million tokens in US dollars, per vendor and model (or model pattern). */
export interface ModelPrice {
  input: number;
  output: number;
  cacheRead?: number;
  cacheWrite?: number;
}
export interface UsagePricing {
  vendors: Record<string, Record<string, ModelPrice>>;
  rate: Record<string, number>;
}

/** The pricing dialog's editable rows: every field as typed. */
export interface PriceRow {
  vendor: string;
  model: string;
  input: string;
  output: string;
  cacheRead: string;
  cacheWrite: string;
}
export interface RateRow {
  code: string;
  value: string;
}

const numberOrZero = (text: string): number => {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
};
const priceText = (v: unknown): string => (typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

/** Rows for the pricing dialog from what the node answered. */
export function pricingRows(pricing: Partial<UsagePricing> | null | undefined): { prices: PriceRow[]; rates: RateRow[] } {
  const prices: PriceRow[] = [];
  const vendors = pricing?.vendors && typeof pricing.vendors === 'object' ? pricing.vendors : {};
  for (const [vendor, models] of Object.entries(vendors)) {
    if (!models || typeof models !== 'object') continue;
    for (const [model, p] of Object.entries(models)) {
      prices.push({
        vendor,
        model,
        input: priceText(p?.input) || '0',
        output: priceText(p?.output) || '0',
        cacheRead: priceText(p?.cacheRead),
        cacheWrite: priceText(p?.cacheWrite),
      });
    }
  }
  const rate = pricing?.rate && typeof pricing.rate === 'object' ? pricing.rate : {};
  const rates = Object.entries(rate).map(([code, value]) => ({ code, value: typeof value === 'number' ? String(value) : '' }));
  return { prices, rates };
}

/** What the pricing dialog saves: rows without a vendor or model and a US dollar rate are left out. */
export function buildPricing(prices: readonly PriceRow[], rates: readonly RateRow[]): UsagePricing {
  const vendors: UsagePricing['vendors'] = {};
  for (const row of prices) {
    const vendor = row.vendor.trim();
    const model = row.model.trim();
    if (!vendor || !model) continue;
    const price: ModelPrice = { input: numberOrZero(row.input), output: numberOrZero(row.output) };
    if (row.cacheRead.trim() !== '') price.cacheRead = numberOrZero(row.cacheRead);
    if (row.cacheWrite.trim() !== '') price.cacheWrite = numberOrZero(row.cacheWrite);
    (vendors[vendor] ??= {})[model] = price;
  }
  const rate: UsagePricing['rate'] = {};
  for (const row of rates) {
    const code = row.code.trim().toUpperCase();
    if (code && code !== 'USD') rate[code] = numberOrZero(row.value);
  }
  return { vendors, rate };
}

/** The currencies to offer: US dollars, then each of the pricing's rates. */
export function currencyChoices(rate: Record<string, unknown> | null | undefined): string[] {
  const out = ['USD'];
  for (const code of Object.keys(rate ?? {})) {
    const upper = code.toUpperCase();
    if (!out.includes(upper)) out.push(upper);
  }
  return out;
}
