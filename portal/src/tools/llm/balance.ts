// The figures of the hosted-model balance: amounts in yuan, what a request lacks, where to top up.

/** "¥12.30", or "—" for anything that is not a finite number. */
export function formatYuan(amount: unknown): string {
  return typeof amount === 'number' && Number.isFinite(amount) ? '¥' + amount.toFixed(2) : '—';
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** What a request needing `needed` lacks when `available` is less; null when nothing is lacking or unknown. */
export function shortfallOf(needed: unknown, available: unknown): number | null {
  return finite(needed) && finite(available) && needed > available ? needed - available : null;
}

/**
 * The top-up page with the lacking amount (a whole number, at least 1) appended; null for an address that
 * is not http(s), since the node's answer must not open anything else from this page.
 */
export function topupLink(url: unknown, shortfall: number | null): string | null {
  if (typeof url !== 'string' || !/^https?:\/\//i.test(url.trim())) return null;
  const base = url.trim();
  if (shortfall === null || shortfall <= 0) return base;
  const amount = Math.max(1, Math.ceil(shortfall));
  return base + (base.includes('?') ? '&' : '?') + 'amount=' + amount;
}
