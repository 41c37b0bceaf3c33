import { describe, expect, it } from 'vitest';
import type { BillingChannel } from '../../lib/hub/types';
import { formatYuan } from './formatYuan';
import { isPaymentPageAddress, payOptionsFrom, topupAmount } from './topupModel';

describe('formatYuan', () => {
  it.each<[unknown, string]>([
    [50, '¥50.00'],
    [1234.5, '¥1234.50'],
    [-3, '¥-3.00'],
    [0, '¥0.00'],
    [1234567.891, '¥1234567.89'],
    // Exact halves go away from zero, also where the binary value sits just below the half.
    [0.125, '¥0.13'],
    [-0.125, '¥-0.13'],
    [1.005, '¥1.01'],
    [2.675, '¥2.68'],
    [-2.675, '¥-2.68'],
    [0.004, '¥0.00'],
    [-0.004, '¥0.00'],
    [null, '—'],
    [undefined, '—'],
    [Number.NaN, '—'],
    [Number.POSITIVE_INFINITY, '—'],
    ['12', '—'],
  ])('%s → %s', (value, text) => {
    expect(formatYuan(value as number)).toBe(text);
  });
});

const ch = (name: string, configured = true, aggregate = false): BillingChannel => ({ name, configured, aggregate });

describe('payOptionsFrom', () => {
  it.each<[string, BillingChannel[], string[]]>([
    ['nothing configured', [], []],
    ['only an aggregating vypay', [ch('vypay', true, true)], ['any/vypay', 'wechat/vypay', 'alipay/vypay']],
    ['wechat and a plain vypay', [ch('wechat'), ch('vypay')], ['wechat/wechat', 'alipay/vypay']],
    ['all three, own providers preferred', [ch('alipay'), ch('vypay', true, true), ch('wechat')], ['any/vypay', 'wechat/wechat', 'alipay/alipay']],
    ['an unconfigured channel counts as absent', [ch('wechat', false), ch('alipay'), ch('vypay', false, true)], ['alipay/alipay']],
    ['unknown names are ignored', [ch('paypal'), ch('wechat')], ['wechat/wechat']],
  ])('%s', (_name, channels, expected) => {
    expect(payOptionsFrom(channels).map((o) => o.channel + '/' + o.provider)).toEqual(expected);
  });
});

describe('topupAmount', () => {
  it.each<[string, number | null]>([
    ['50', 50],
    ['100000', 100000],
    ['0.01', 0.01],
    ['0.07', 0.07],
    ['19.99', 19.99],
    ['100000.01', null],
    ['0', null],
    ['-5', null],
    ['abc', null],
    ['', null],
    ['   ', null],
    // Below a cent or a fraction of one: refused rather than sent as typed.
    ['0.001', null],
    ['1.005', null],
    ['1e-3', null],
  ])('%j → %s', (text, value) => {
    expect(topupAmount(text)).toBe(value);
  });
});

describe('isPaymentPageAddress', () => {
  it.each<[string, boolean]>([
    ['https://pay.example/o/1', true],
    ['http://pay.example/o/1', true],
    ['/pay/return', true],
    ['javascript:alert(1)', false],
    [' JavaScript:alert(1)', false],
    ['data:text/html,<script>1</script>', false],
    ['vypay://order/1', false],
  ])('%s → %s', (address, ok) => {
    expect(isPaymentPageAddress(address, 'https://app.example/settings/api')).toBe(ok);
  });
});
