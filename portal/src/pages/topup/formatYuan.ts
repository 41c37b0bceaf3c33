// Money text for amounts in yuan, shared by the top-up dialog and the wallet and billing cards.

/** "¥" and exactly two decimals (an exact half away from zero), no grouping, no locale; "—" when missing. */
export function formatYuan(value: number | null | undefined): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '—';
  // Work in whole cents from the decimal text so that 1.005 is the half it looks like, not 1.00499….
  const cents = Math.round(Number(Math.abs(value).toFixed(10)) * 100 + 1e-9);
  const sign = value < 0 && cents !== 0 ? '-' : '';
  return '¥' + sign + Math.floor(cents / 100) + '.' + String(cents % 100).padStart(2, '0');
}
