import { describe, expect, it } from 'vitest';
import { DEFAULT_USAGE_RATE, formatMoney } from '../../ui/format';
import { formatCents, formatUsd } from '../admin/adminFormat';
import { formatYuanCents } from '../settings/billing/billingFormat';
import { formatYuan } from '../topup/formatYuan';

// One spend as each page writes it. The Hub answers the devices' usage cost in US dollars (usage card,
// admin overview) and the hosted model's charge for the same calls in yuan (hosted-model card in yuan,
// statement and admin wallet in cents of yuan). Each page shows its answer's own unit; only the dollar
// figures convert, at the user's rate, when the user picks another currency. Dollar sums arrive with float
// residue (0.45 + 0.1, seven days added up), which must not show.

const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);
const day = [0.45, 0.1];
const week = Array.from({ length: 7 }, () => day).flat();

describe('one spend in each unit', () => {
  it.each([
    // usd, booked cents of yuan, usage card in USD / in CNY (en, zh), hosted-model card and ledgers in yuan
    [sum(day), 396, '$0.55', '3.96 CNY', '3.96 人民币', '¥3.96'],
    [sum(week), 2772, '$3.85', '27.72 CNY', '27.72 人民币', '¥27.72'],
    // A single cheap call keeps its size in dollars; the ledger books it to the nearest cent.
    [0.005, 4, '$0.0050', '0.0360 CNY', '0.0360 人民币', '¥0.04'],
  ])('$%s charged %s cents', (usd, cents, inUsd, inCnyEn, inCnyZh, inYuan) => {
    expect(formatMoney(usd, 'USD', DEFAULT_USAGE_RATE, 'en')).toBe(inUsd);
    expect(formatMoney(usd, 'CNY', DEFAULT_USAGE_RATE, 'en')).toBe(inCnyEn);
    expect(formatMoney(usd, 'CNY', DEFAULT_USAGE_RATE, 'zh')).toBe(inCnyZh);
    expect(formatYuan(cents / 100)).toBe(inYuan);
    expect([formatYuanCents(cents), formatCents(cents)]).toEqual([inYuan, inYuan]);
    // The admin overview writes dollars to the cent.
    expect(formatUsd(usd)).toBe('$' + usd.toFixed(2));
  });
});
