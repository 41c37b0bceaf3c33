// Usage and money figures as the usage views show them. Amounts arrive in US dollars; the user picks a
// display currency and an exchange rate, both kept in local storage under the keys below.

export const USAGE_CURRENCY_KEY = 'vyagent.usage.currency';
export const USAGE_RATE_KEY = 'vyagent.usage.rate';
export const DEFAULT_USAGE_CURRENCY = 'USD';
export const DEFAULT_USAGE_RATE = 7.2;

export const CURRENCY_NAMES: Readonly<Record<string, string>> = {
  CNY: '人民币',
  USD: '美元',
  EUR: '欧元',
  JPY: '日元',
  GBP: '英镑',
  HKD: '港币',
  KRW: '韩元',
  SGD: '新加坡元',
  AUD: '澳元',
  CAD: '加元',
  TWD: '新台币',
  RUB: '卢布',
  INR: '印度卢比',
  THB: '泰铢',
  MYR: '马来西亚林吉特',
  CHF: '瑞士法郎',
};

/** A usage aggregate as the node and the Hub report it; every member may be missing. */
export interface UsageAggregate {
  input?: number;
  output?: number;
  costUsd?: number;
  unpriced?: number;
}

export function currencyName(code: string, language = 'zh'): string {
  if (language !== 'zh') return code;
  const upper = code.toUpperCase();
  return Object.prototype.hasOwnProperty.call(CURRENCY_NAMES, upper) ? CURRENCY_NAMES[upper] : code;
}

const pad2 = (n: number) => String(n).padStart(2, '0');
const utcDate = (d: Date) => `${String(d.getUTCFullYear()).padStart(4, '0')}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())}`;

/** The last `days` UTC calendar days up to and including today (at least one). */
export function usageDateRange(days: number, now: Date | number = Date.now()): { from: string; to: string } {
  const n = Math.max(1, Math.trunc(Number.isFinite(days) ? days : 1));
  const end = new Date(typeof now === 'number' ? now : now.getTime());
  const start = new Date(end.getTime());
  start.setUTCDate(start.getUTCDate() - (n - 1));
  return { from: utcDate(start), to: utcDate(end) };
}

export function formatTokens(count: number): string {
  if (!Number.isFinite(count) || count <= 0) return '0';
  if (count >= 1e9) return (count / 1e9).toFixed(2) + 'B';
  if (count >= 1e6) return (count / 1e6).toFixed(2) + 'M';
  if (count >= 1e3) return (count / 1e3).toFixed(1) + 'k';
  return String(Math.round(count));
}

export function formatMoney(amountUsd: number, currency = DEFAULT_USAGE_CURRENCY, rate = 1, language = 'zh'): string {
  const amount = Number.isFinite(amountUsd) ? amountUsd : 0;
  const isUsd = currency.toUpperCase() === 'USD';
  const factor = isUsd ? 1 : Number.isFinite(rate) && rate > 0 ? rate : 1;
  const value = amount * factor;
  // Sub-cent dollar amounts (a single cheap call) get four decimals, also once converted: 0.005 USD reads
  // 0.0360 CNY, not a rounded 0.04 that hides how small it is.
  const text = value.toFixed(amount > 0 && amount < 0.01 ? 4 : 2);
  if (language === 'zh') return `${text} ${currencyName(currency, 'zh')}`;
  return isUsd ? `$${text}` : `${text} ${currency}`;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function totalTokens(usage: UsageAggregate | null | undefined): number {
  return Math.max(0, num(usage?.input) + num(usage?.output));
}

/** The cost, or "—" when nothing was priced at all (a zero that would read as free). */
export function formatCost(
  usage: UsageAggregate | null | undefined,
  currency = DEFAULT_USAGE_CURRENCY,
  rate = 1,
  language = 'zh',
): string {
  const cost = num(usage?.costUsd);
  if (cost === 0 && num(usage?.unpriced) > 0) return '—';
  return formatMoney(cost, currency, rate, language);
}
