// Money text for amounts in yuan, shared by the top-up dialog and the wallet and billing cards.

/**
 * Whole cents of a finite amount in yuan, an exact half away from zero. It works from the decimal text so
 * that 1.005 is the half it looks like, not the 1.00499… the binary number holds.
 */
export function yuanToCents(value: number): number {
  const cents = Math.round(Number(Math.abs(value).toFixed(10)) * 100 + 1e-9);
  return value < 0 && cents !== 0 ? -cents : cents;
}

/** "¥" and exactly two decimals (an exact half away from zero), no grouping, no locale; "—" when missing. */
export function formatYuan(value: number | null | undefined): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '—';
  const cents = yuanToCents(value);
  const whole = Math.abs(cents);
  return '¥' + (cents < 0 ? '-' : '') + Math.floor(whole / 100) + '.' + String(whole % 100).padStart(2, '0');
}
