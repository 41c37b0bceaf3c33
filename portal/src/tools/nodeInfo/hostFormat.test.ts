import { describe, expect, it } from 'vitest';
import { en } from '../../i18n/en';
import { zh } from '../../i18n/zh';
import { formatBytes, formatBytesCell, formatTokensShort, formatUptime, pickAddress, usedPercent } from './hostFormat';

const ZH = { days: zh['ni.uptimeDays'], hours: zh['ni.uptimeHours'] };
const EN = { days: en['ni.uptimeDays'], hours: en['ni.uptimeHours'] };

describe('host figures', () => {
  it.each([
    [3_700, '1时1分', '1 h 1 min'],
    [90_000, '1天 1时0分', '1 d 1 h 0 min'],
    [59, '0时0分', '0 h 0 min'],
    [0, '0时0分', '0 h 0 min'],
    [undefined, '0时0分', '0 h 0 min'],
    [86_400 * 12 + 59, '12天 0时0分', '12 d 0 h 0 min'],
  ])('uptime %s s reads %s, in English %s', (s, zhText, enText) => {
    expect(formatUptime(s, ZH)).toBe(zhText);
    expect(formatUptime(s, EN)).toBe(enText);
  });

  it.each([
    [0, '-'],
    [undefined, '-'],
    [512, '512 B'],
    [99, '99.0 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [150 * 1024 * 1024, '150 MB'],
    [16 * 1024 ** 3, '16.0 GB'],
    [3 * 1024 ** 5, '3072 TB'],
  ])('%s bytes read %s', (b, want) => expect(formatBytes(b)).toBe(want));

  it('a table cell shows a zero as 0 B', () => {
    expect([formatBytesCell(0), formatBytesCell(undefined), formatBytesCell(2048)]).toEqual(['0 B', '-', '2.0 KB']);
  });

  it.each([
    [0, '0'],
    [null, '0'],
    [999, '999'],
    [1_000, '1.0k'],
    [12_345, '12.3k'],
    [1_000_000, '1.00M'],
    [2_345_678, '2.35M'],
  ])('%s tokens read %s', (n, want) => expect(formatTokensShort(n)).toBe(want));

  it.each([
    ['all internal', [{ address: '127.0.0.1', family: 'IPv4', internal: true }], '-'],
    ['outside IPv4 before IPv6', [{ address: 'fe80::1', family: 'IPv6', internal: false }, { address: '10.0.0.5', family: 'IPv4', internal: false }], '10.0.0.5'],
    ['numeric family', [{ address: '192.168.1.2', family: 4, internal: false }], '192.168.1.2'],
    ['only outside IPv6', [{ address: '::1', family: 'IPv6', internal: true }, { address: '2001:db8::2', family: 'IPv6', internal: false }], '2001:db8::2'],
    ['none', undefined, '-'],
  ])('address: %s', (_, network, want) => expect(pickAddress(network)).toBe(want));

  it.each([
    [100, 25, 75],
    [0, 0, 0],
    [3, 2, 33],
  ])('disk %d with %d free is %d %% used', (total, free, want) => expect(usedPercent(total, free)).toBe(want));
});
