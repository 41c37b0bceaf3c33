import { afterEach, describe, expect, it } from 'vitest';
import { auditActorLabel, auditDetailText, contactOf, formatCents, formatCompact, formatUsd, pageCount, planExpiryDate, planExpiryIso } from './adminFormat';
import { successFlag } from './logs/AdminRegisterTab';

describe('console formats', () => {
  it.each([
    [1234, '¥12.34'],
    [5, '¥0.05'],
    [-1250, '¥-12.50'],
    [0, '¥0.00'],
    [undefined, '¥0.00'],
    [Number.NaN, '—'],
    ['lots' as unknown as number, '—'],
  ])('formatCents(%s) is %s', (cents, text) => expect(formatCents(cents)).toBe(text));

  it.each([
    [1_234_567, '1.23M'],
    [1_000_000, '1.00M'],
    [999_999, '1000.0K'],
    [4_560, '4.6K'],
    [1_000, '1.0K'],
    [999, '999'],
    [0, '0'],
  ])('formatCompact(%s) is %s', (n, text) => expect(formatCompact(n)).toBe(text));

  it('dollars have two decimals', () => {
    expect([formatUsd(0.42), formatUsd(12), formatUsd(null)]).toEqual(['$0.42', '$12.00', '$0.00']);
  });

  it.each([
    [0, 1],
    [1, 1],
    [50, 1],
    [51, 2],
    [250, 5],
  ])('a total of %s makes %s pages', (total, pages) => expect(pageCount(total)).toBe(pages));

  it('names an account by e-mail, else phone, else id', () => {
    expect([contactOf({ id: 'u1', email: 'a@x', phone: '139' }), contactOf({ id: 'u1', email: '', phone: '139' }), contactOf({ id: 'u1' })]).toEqual([
      'a@x',
      '139',
      'u1',
    ]);
  });
});

describe('plan expiry', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it.each([
    ['Asia/Shanghai', 'pro', '2025-03-31', '2025-03-31T15:59:59.000Z'],
    ['UTC', 'team', '2025-03-31', '2025-03-31T23:59:59.000Z'],
    ['America/New_York', 'pro', '2025-03-31', '2025-04-01T03:59:59.000Z'], // summer time: UTC-4
    ['America/New_York', 'pro', '2025-01-15', '2025-01-16T04:59:59.000Z'], // winter time: UTC-5
    ['Asia/Shanghai', 'free', '2025-03-31', null],
    ['Asia/Shanghai', 'pro', '', null],
    ['Asia/Shanghai', 'pro', 'tomorrow', null],
  ])('in %s, plan %s until %s expires at %s', (tz, plan, date, iso) => {
    process.env.TZ = tz;
    expect(planExpiryIso(plan, date)).toBe(iso);
  });

  it.each([
    ['Asia/Shanghai', '2025-03-31T15:59:59.000Z', '2025-03-31'],
    ['Asia/Tokyo', '2025-12-31T23:00:00.000Z', '2026-01-01'],
    ['America/Los_Angeles', '2025-04-01T06:59:59.000Z', '2025-03-31'],
    ['America/New_York', '2025-01-16T04:59:59.000Z', '2025-01-15'],
    ['Pacific/Kiritimati', '2025-03-31T09:59:59.000Z', '2025-03-31'],
    ['UTC', null, ''],
    ['UTC', 'never', ''],
  ])('in %s the stored expiry %s shows as %s', (tz, iso, date) => {
    process.env.TZ = tz;
    expect(planExpiryDate(iso)).toBe(date);
  });

  it.each(['Asia/Shanghai', 'Europe/Berlin', 'UTC', 'America/New_York', 'America/Los_Angeles', 'Pacific/Honolulu'])(
    'in %s opening and saving without a change keeps the expiry, save after save',
    (tz) => {
      process.env.TZ = tz;
      const stored = planExpiryIso('pro', '2025-03-31');
      let again = stored;
      for (let i = 0; i < 3; i++) again = planExpiryIso('pro', planExpiryDate(again));
      expect(again).toBe(stored);
    },
  );
});

describe('audit log texts', () => {
  it.each([
    [{ userPhone: '13800000000', userNickname: '管理员', userId: 'u1' }, '13800000000(管理员)'],
    [{ userPhone: ' 138 ', userNickname: '  ', userId: 'u1' }, '138'],
    [{ userPhone: null, userNickname: 'Ann', userId: 'u1' }, 'Ann'],
    [{ userPhone: '', userNickname: '', userId: 'u1' }, 'u1'],
    [{ userPhone: '  ', userNickname: ' ', userId: null }, '-'],
    [{}, '-'],
  ])('actor of %o is %s', (entry, label) => expect(auditActorLabel(entry)).toBe(label));

  it.each([
    [undefined, '{}'],
    [null, '{}'],
    [{ userId: 'u_bob', status: 'paid' }, '{"userId":"u_bob","status":"paid"}'],
    ['text', '"text"'],
    [[1, 2], '[1,2]'],
  ])('detail %o reads %s', (detail, text) => expect(auditDetailText(detail)).toBe(text));
});

describe('registration outcome filter', () => {
  it.each([
    ['1', true],
    ['0', false],
    ['', undefined],
  ])('choice %j asks for %s', (choice, flag) => expect(successFlag(choice)).toBe(flag));
});
