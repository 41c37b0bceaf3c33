import { describe, expect, it } from 'vitest';
import {
  blockingText,
  channelAvailable,
  channelErrors,
  DEFAULT_NOTIFY_SETTINGS,
  DEFAULT_SMTP_FORM,
  newNotifyChannel,
  parseQuietHours,
  secondsFromInput,
  smtpFormFrom,
  smtpSaveBody,
  validateNotifyChannel,
  validateSmtpForm,
  withQuietHours,
  type NotifyChannel,
  type NotifySettings,
} from './notifyModel';

const ch = (type: NotifyChannel['type'], config: Record<string, unknown>, enabled = true): NotifyChannel => ({ id: 'ch_test0001', type, enabled, config });

describe('validateNotifyChannel', () => {
  it.each<[string, NotifyChannel, string | null]>([
    ['empty recipient', ch('email', { to: '  ' }), 'notifyCard.errEmailEmpty'],
    ['recipient without a dot after @', ch('email', { to: 'a@b' }), 'notifyCard.errEmailBad'],
    ['recipient with a space', ch('email', { to: 'a b@c.d' }), 'notifyCard.errEmailBad'],
    ['recipient with two @', ch('email', { to: 'a@b@c.d' }), 'notifyCard.errEmailBad'],
    ['recipient with a dot at the end only', ch('email', { to: 'a@b.' }), 'notifyCard.errEmailBad'],
    ['recipient, padded', ch('email', { to: ' a@b.co ' }), null],
    ['empty phone', ch('sms', { phone: '' }), 'notifyCard.errPhoneEmpty'],
    ['11 digits starting 12', ch('sms', { phone: '12912345678' }), 'notifyCard.errPhoneBad'],
    ['11 digits starting 139', ch('sms', { phone: '13912345678' }), null],
    ['+86 and the same number', ch('sms', { phone: '+8613912345678' }), null],
    ['+ and a leading 0', ch('sms', { phone: '+0123456789' }), 'notifyCard.errPhoneBad'],
    ['+ and 6 digits', ch('sms', { phone: '+123456' }), 'notifyCard.errPhoneBad'],
    ['+ and 16 digits', ch('sms', { phone: '+1234567890123456' }), 'notifyCard.errPhoneBad'],
    ['empty openid', ch('wechat', { openid: ' ' }), 'notifyCard.errOpenidEmpty'],
    ['openid, free-text fields not checked', ch('wechat', { openid: 'o123', fields: '{not json' }), null],
    ['empty webhook', ch('webhook', { url: '' }), 'notifyCard.errHookEmpty'],
    ['ftp webhook', ch('webhook', { url: 'ftp://x.test/h' }), 'notifyCard.errHookBad'],
    ['HTTPS in capitals', ch('webhook', { url: 'HTTPS://x.test/h' }), null],
    ['onebot without target', ch('webhook', { url: 'http://x.test', format: 'onebot', target: ' ' }), 'notifyCard.errHookTarget'],
    ['onebot with target', ch('webhook', { url: 'http://x.test', format: 'onebot', target: '10001' }), null],
    ['disabled and invalid', ch('email', { to: 'nope' }, false), null],
  ])('%s', (_name, channel, want) => {
    expect(validateNotifyChannel(channel)).toBe(want);
  });
});

describe('validateSmtpForm', () => {
  const form = (patch: Partial<typeof DEFAULT_SMTP_FORM>) => ({ ...DEFAULT_SMTP_FORM, ...patch });
  it.each<[string, Partial<typeof DEFAULT_SMTP_FORM>, string | null]>([
    ['the default form', {}, null],
    ['empty host skips every check', { host: '  ', port: '0', user: 'bad', from: 'bad' }, null],
    ['inner space in host', { host: 'smtp .qq.com' }, 'notifyCard.errSmtpHostSpace'],
    ['port 0', { port: '0' }, 'notifyCard.errSmtpPort'],
    ['port 65536', { port: '65536' }, 'notifyCard.errSmtpPort'],
    ['port 25.5', { port: '25.5' }, 'notifyCard.errSmtpPort'],
    ['empty port', { port: '' }, 'notifyCard.errSmtpPort'],
    ['port 65535', { port: '65535' }, null],
    ['user not a mailbox', { user: 'alice' }, 'notifyCard.errSmtpUser'],
    ['from not a mailbox', { user: 'a@b.c', from: 'x@' }, 'notifyCard.errSmtpFrom'],
    ['the first failing rule wins', { port: '0', user: 'bad' }, 'notifyCard.errSmtpPort'],
  ])('%s', (_name, patch, want) => {
    expect(validateSmtpForm(form(patch))).toBe(want);
  });
});

describe('quiet hours', () => {
  it.each<[string, { start: string; end: string } | null]>([
    ['23:00-08:00', { start: '23:00', end: '08:00' }],
    ['23:00 - 08:00', { start: '23:00', end: '08:00' }],
    ['  22:30 -07:15 ', { start: '22:30', end: '07:15' }],
    ['99:99-00:00', { start: '99:99', end: '00:00' }], // ranges are the Hub's to judge
    ['9:00-08:00', null],
    ['23:00-08:0', null],
    ['23:00', null],
    ['', null],
  ])('%j', (text, want) => {
    expect(parseQuietHours(text)).toEqual(want);
  });

  it('typing the placeholder key by key ends with the hours set; a text that stops matching removes them', () => {
    let s: NotifySettings = { ...DEFAULT_NOTIFY_SETTINGS, extra: 'kept' };
    const typed = '23:00-08:00';
    for (let i = 1; i <= typed.length; i++) s = withQuietHours(s, typed.slice(0, i));
    expect(s.quietHours).toEqual({ start: '23:00', end: '08:00' });
    s = withQuietHours(s, '3:00-08:00');
    expect('quietHours' in s).toBe(false);
    expect(s.extra).toBe('kept');
  });
});

describe('form helpers', () => {
  it.each<[string, number]>([
    ['', 0],
    ['abc', 0],
    ['-5', 0],
    ['120', 120],
    ['90000', 90000],
  ])('seconds field %j stores %d', (text, want) => expect(secondsFromInput(text)).toBe(want));

  it('a new channel has a "ch_" id of 8 base-36 characters and the type\'s fresh settings', () => {
    const ids = new Set<string>();
    for (let i = 0; i < 50; i++) {
      const c = newNotifyChannel('webhook');
      expect(c.id).toMatch(/^ch_[0-9a-z]{8}$/);
      ids.add(c.id);
    }
    expect(ids.size).toBe(50);
    expect(newNotifyChannel('email')).toMatchObject({ enabled: true, config: { to: '', subjectPrefix: '[VYAgent]' } });
    expect(newNotifyChannel('webhook').config).toEqual({ url: '', format: 'generic' });
  });

  it('the sender form comes from the stored sender without its password, and goes back trimmed with empty members left out', () => {
    expect(smtpFormFrom(null)).toEqual(DEFAULT_SMTP_FORM);
    expect(smtpFormFrom({ host: 'smtp.a.test', port: 587, secure: false, hasPass: true })).toEqual({
      host: 'smtp.a.test', port: '587', secure: false, user: '', pass: '', from: '',
    });
    expect(smtpSaveBody({ host: ' smtp.a.test ', port: '587', secure: false, user: ' me@a.test ', pass: ' p w ', from: '' })).toEqual({
      host: 'smtp.a.test', port: 587, secure: false, user: 'me@a.test', pass: ' p w ',
    });
    expect(smtpSaveBody({ ...DEFAULT_SMTP_FORM, port: '0' })).toEqual({ host: 'smtp.qq.com', port: 465, secure: true });
  });
});

describe('what blocks a save', () => {
  const base = (patch: Partial<NotifySettings> = {}): NotifySettings => ({ ...DEFAULT_NOTIFY_SETTINGS, ...patch });
  const run = (settings: NotifySettings, over: { planAllows?: boolean; smtpSupported?: boolean; smtpError?: string | null } = {}) =>
    blockingText({ settings, planAllows: true, smtpSupported: true, smtpError: null, errors: channelErrors(settings), ...over });

  it.each<[string, NotifySettings, Parameters<typeof run>[1], string | null]>([
    ['nothing on, nothing wrong', base(), {}, null],
    ['the plan first', base({ channels: [ch('email', { to: '' })] }), { planAllows: false, smtpError: 'notifyCard.errSmtpPort' }, 'notifyCard.planBlocked'],
    ['then the sender', base({ channels: [ch('email', { to: '' })] }), { smtpError: 'notifyCard.errSmtpPort' }, 'notifyCard.errSmtpPort'],
    ['a sender error counts only while the sender is supported', base(), { smtpSupported: false, smtpError: 'notifyCard.errSmtpPort' }, null],
    ['then an incomplete channel', base({ channels: [ch('email', { to: '' })] }), {}, 'notifyCard.channelIncomplete'],
    ['on with only a disabled channel', base({ enabled: true, channels: [ch('email', { to: 'x' }, false)] }), {}, 'notifyCard.needChannel'],
    ['on with a usable channel', base({ enabled: true, channels: [ch('email', { to: 'a@b.c' })] }), {}, null],
  ])('%s', (_name, settings, over, want) => {
    expect(run(settings, over)).toBe(want);
  });

  it('mail is deliverable through the server default only while the account has no sender of its own', () => {
    const none = { email: false, sms: false, wechat: false, webhook: true };
    expect(channelAvailable('email', none, true, false)).toBe(true);
    expect(channelAvailable('email', none, true, true)).toBe(false);
    expect(channelAvailable('sms', none, true, false)).toBe(false);
    expect(channelAvailable('webhook', none, false, false)).toBe(true);
  });
});
