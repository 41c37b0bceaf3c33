// How the node information dialog writes the host's figures: uptime, byte amounts, token counts and the
// address worth showing.

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** How a language writes an uptime, with {d}, {h} and {m}: with days, and without (labels `niUptimeDays`, `niUptimeHours`). */
export interface UptimeTexts {
  days: string;
  hours: string;
}

const fill = (template: string, values: Record<string, number>) => template.replace(/\{(d|h|m)\}/g, (_, k: string) => String(values[k]));

/** 90000 → "1天 1时0分" (or "1 d 1 h 0 min"), 3700 → "1时1分": whole days only when there are any. */
export function formatUptime(seconds: unknown, texts: UptimeTexts): string {
  const total = finite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  const d = Math.floor(total / 86_400);
  const h = Math.floor((total % 86_400) / 3_600);
  const m = Math.floor((total % 3_600) / 60);
  return fill(d > 0 ? texts.days : texts.hours, { d, h, m });
}

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

/** "-" for 0 or no value; else the amount in the largest unit up to TB, without decimals from 100 up. */
export function formatBytes(bytes: unknown): string {
  if (!finite(bytes) || bytes <= 0) return '-';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return (value >= 100 ? Math.round(value).toString() : value.toFixed(1)) + ' ' + BYTE_UNITS[unit];
}

/** A table cell's byte amount: as `formatBytes`, but a zero reads "0 B". */
export function formatBytesCell(bytes: unknown): string {
  return finite(bytes) && bytes === 0 ? '0 B' : formatBytes(bytes);
}

/** 1234 → "1.2k", 2500000 → "2.50M"; "0" for nothing. */
export function formatTokensShort(count: unknown): string {
  if (!finite(count) || count === 0) return '0';
  if (count >= 1_000_000) return (count / 1_000_000).toFixed(2) + 'M';
  if (count >= 1_000) return (count / 1_000).toFixed(1) + 'k';
  return String(count);
}

export interface NetworkInterface {
  name?: string;
  address?: string;
  family?: string | number;
  internal?: boolean;
}

/** The address a person would use to reach the host: the first outside IPv4 one, else any outside one. */
export function pickAddress(network: readonly NetworkInterface[] | null | undefined): string {
  const outside = (network ?? []).filter((n) => n && !n.internal && typeof n.address === 'string' && n.address !== '');
  const v4 = outside.find((n) => String(n.family ?? '').includes('4'));
  return (v4 ?? outside[0])?.address ?? '-';
}

/** The used share of a disk in whole percent; a disk of no size is 0 % full. */
export function usedPercent(total: unknown, free: unknown): number {
  if (!finite(total) || total <= 0) return 0;
  const rest = finite(free) ? free : 0;
  return Math.round(((total - rest) / total) * 100);
}
