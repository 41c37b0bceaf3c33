// What the top-up dialog decides without React: the payment options a channel list allows, whether an
// amount may be paid, and whether a payment page address may be followed.

import type { BillingChannel } from '../../lib/hub/types';

/** The app the payer scans with ("any": either) and who takes the payment. */
export interface PayOption {
  channel: 'any' | 'wechat' | 'alipay';
  provider: 'wechat' | 'alipay' | 'vypay';
}

export const TOPUP_PRESETS = [10, 50, 100, 500, 1000, 2000] as const;
export const TOPUP_DEFAULT_AMOUNT = '50';
export const TOPUP_MIN_YUAN = 0.01;
export const TOPUP_MAX_YUAN = 100_000;

/**
 * At most three options, always in the order any, WeChat, Alipay. A channel's own provider is preferred
 * to the aggregator "vypay"; "any" exists only when "vypay" gives one code for both apps.
 */
export function payOptionsFrom(channels: readonly BillingChannel[]): PayOption[] {
  const usable = channels.filter((c) => c.configured === true);
  const vypay = usable.find((c) => c.name === 'vypay');
  const options: PayOption[] = [];
  if (usable.some((c) => c.name === 'vypay' && c.aggregate === true)) options.push({ channel: 'any', provider: 'vypay' });
  for (const name of ['wechat', 'alipay'] as const) {
    if (usable.some((c) => c.name === name)) options.push({ channel: name, provider: name });
    else if (vypay) options.push({ channel: name, provider: 'vypay' });
  }
  return options;
}

/**
 * The amount the field's text asks for, or null when it may not be paid: not a number, not above 0, above
 * 100000, and also below 0.01 or with more than two decimals, since no payment takes a fraction of a cent.
 */
export function topupAmount(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  if (!Number.isFinite(value) || value <= 0 || value > TOPUP_MAX_YUAN) return null;
  if (value < TOPUP_MIN_YUAN) return null;
  const cents = value * 100;
  // Binary fractions make 0.07 × 100 come out as 7.000000000000001; that is still whole cents.
  if (Math.abs(cents - Math.round(cents)) > 1e-6) return null;
  return value;
}

/** Only a web page may take over the window: a "javascript:" or other scheme's address is never followed. */
export function isPaymentPageAddress(address: string, base: string): boolean {
  try {
    const url = new URL(address, base);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}
