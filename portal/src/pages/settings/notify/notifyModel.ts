// The records of the task notification settings and the checks the card runs on them before anything is
// sent: channels by type, the account's own mail sender, quiet hours, and what keeps a save from going out.

export const NOTIFY_CHANNEL_TYPES = ['email', 'sms', 'wechat', 'webhook'] as const;
export type NotifyChannelType = (typeof NOTIFY_CHANNEL_TYPES)[number];

export const WEBHOOK_FORMATS = ['generic', 'onebot', 'wecom', 'dingtalk', 'feishu'] as const;
export type WebhookFormat = (typeof WEBHOOK_FORMATS)[number];

export interface NotifyChannel {
  id: string;
  type: NotifyChannelType;
  enabled: boolean;
  /** Members by type; values stay as the user typed them. */
  config: Record<string, unknown>;
}

export interface NotifyEvents {
  approval: boolean;
  question: boolean;
  completed: boolean;
  error: boolean;
}

export interface QuietHours {
  start: string;
  end: string;
}

/** The Hub's record. Members the card does not know travel back unchanged. */
export interface NotifySettings {
  enabled: boolean;
  events: NotifyEvents;
  channels: NotifyChannel[];
  cooldownSeconds: number;
  digestSeconds: number;
  quietHours?: QuietHours;
  [member: string]: unknown;
}

export const DEFAULT_NOTIFY_SETTINGS: NotifySettings = {
  enabled: false,
  events: { approval: true, question: true, completed: true, error: true },
  channels: [],
  cooldownSeconds: 300,
  digestSeconds: 300,
};

export type NotifyAvailability = Record<NotifyChannelType, boolean>;

/** What is known before the Hub has answered: only webhooks need nothing on the server. */
export const INITIAL_AVAILABILITY: NotifyAvailability = { email: false, sms: false, wechat: false, webhook: true };

/** The account's own sender as the Hub answers it; the password never comes back. */
export interface SmtpSettings {
  host: string;
  port: number;
  secure: boolean;
  user?: string;
  from?: string;
  hasPass: boolean;
}

export interface SmtpForm {
  host: string;
  port: string;
  secure: boolean;
  user: string;
  pass: string;
  from: string;
}

export const DEFAULT_SMTP_HOST = 'smtp.qq.com';
export const DEFAULT_SMTP_FORM: SmtpForm = { host: DEFAULT_SMTP_HOST, port: '465', secure: true, user: '', pass: '', from: '' };

export const SAMPLE_MAILBOX = 'you@example.com';
export const SAMPLE_PHONE = '13800138000';
export const SAMPLE_WEBHOOK = 'https://example.com/hooks/vyagent';
export const QUIET_PLACEHOLDER = '23:00-08:00';

/** The whole value: no spaces or "@" before the "@", and a dot with text on both sides after it. */
export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
/** International ("+", 7 to 15 digits, no leading 0) or a mainland mobile number. */
export const PHONE_PATTERN = /^(?:\+[1-9]\d{6,14}|1[3-9]\d{9})$/;
const QUIET_PATTERN = /^(\d{2}:\d{2})\s*-\s*(\d{2}:\d{2})$/;
const HTTP_URL = /^https?:\/\//i;

const text = (v: unknown): string => (typeof v === 'string' ? v : v == null ? '' : String(v));

export function isEmail(value: string): boolean {
  return EMAIL_PATTERN.test(value);
}

function newChannelId(): string {
  const alphabet = '0123456789abcdefghijklmnopqrstuvwxyz';
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  // 252 is the largest multiple of 36 below 256: bytes above it are drawn again so no character is favoured.
  let id = '';
  for (let i = 0; i < 8; i++) {
    let b = bytes[i]!;
    while (b >= 252) b = crypto.getRandomValues(new Uint8Array(1))[0]!;
    id += alphabet[b % 36];
  }
  return 'ch_' + id;
}

export function newChannelConfig(type: NotifyChannelType): Record<string, unknown> {
  switch (type) {
    case 'email':
      return { to: '', subjectPrefix: '[VYAgent]' };
    case 'sms':
      return { phone: '' };
    case 'wechat':
      return { openid: '' };
    case 'webhook':
      return { url: '', format: 'generic' };
  }
}

export function newNotifyChannel(type: NotifyChannelType): NotifyChannel {
  return { id: newChannelId(), type, enabled: true, config: newChannelConfig(type) };
}

/** The dictionary key of what is wrong with a channel, or null; a disabled channel is never wrong. */
export function validateNotifyChannel(channel: NotifyChannel): string | null {
  if (!channel.enabled) return null;
  const c = channel.config ?? {};
  switch (channel.type) {
    case 'email': {
      const to = text(c.to).trim();
      if (!to) return 'notifyCard.errEmailEmpty';
      return isEmail(to) ? null : 'notifyCard.errEmailBad';
    }
    case 'sms': {
      const phone = text(c.phone).trim();
      if (!phone) return 'notifyCard.errPhoneEmpty';
      return PHONE_PATTERN.test(phone) ? null : 'notifyCard.errPhoneBad';
    }
    case 'wechat':
      return text(c.openid).trim() ? null : 'notifyCard.errOpenidEmpty';
    case 'webhook': {
      const url = text(c.url).trim();
      if (!url) return 'notifyCard.errHookEmpty';
      if (!HTTP_URL.test(url)) return 'notifyCard.errHookBad';
      if (text(c.format).trim() === 'onebot' && !text(c.target).trim()) return 'notifyCard.errHookTarget';
      return null;
    }
    default:
      return null;
  }
}

/** The first rule the sender form breaks, or null; an empty host means "no own sender" and is not checked. */
export function validateSmtpForm(form: SmtpForm): string | null {
  const host = form.host.trim();
  if (!host) return null;
  if (/\s/.test(host)) return 'notifyCard.errSmtpHostSpace';
  const port = form.port.trim();
  if (!/^\d+$/.test(port) || Number(port) < 1 || Number(port) > 65535) return 'notifyCard.errSmtpPort';
  const user = form.user.trim();
  if (user && !isEmail(user)) return 'notifyCard.errSmtpUser';
  const from = form.from.trim();
  if (from && !isEmail(from)) return 'notifyCard.errSmtpFrom';
  return null;
}

/** "23:00-08:00" or "23:00 - 08:00" → the two times as typed; anything else → no quiet hours. */
export function parseQuietHours(value: string): QuietHours | null {
  const m = QUIET_PATTERN.exec(value.trim());
  return m ? { start: m[1]!, end: m[2]! } : null;
}

export function quietHoursText(q: QuietHours | undefined | null): string {
  return q ? q.start + '-' + q.end : '';
}

/** The record with the quiet hours set from the field's text, or removed when it does not parse. */
export function withQuietHours(settings: NotifySettings, value: string): NotifySettings {
  const parsed = parseQuietHours(value);
  const { quietHours: _old, ...rest } = settings;
  return parsed ? { ...rest, quietHours: parsed } : (rest as NotifySettings);
}

/** A seconds field's text as the number to store: 0 for empty or not a number, never below 0. */
export function secondsFromInput(value: string): number {
  const n = Number(value);
  return Number.isFinite(n) ? Math.max(0, n) : 0;
}

export function smtpFormFrom(smtp: SmtpSettings | null | undefined): SmtpForm {
  if (!smtp) return { ...DEFAULT_SMTP_FORM };
  return {
    host: text(smtp.host),
    port: smtp.port == null ? '' : String(smtp.port),
    secure: !!smtp.secure,
    user: text(smtp.user),
    pass: '',
    from: text(smtp.from),
  };
}

/** The body of a sender save: trimmed texts, empty optional members left out, the password only when typed. */
export function smtpSaveBody(form: SmtpForm): Record<string, unknown> {
  const port = Number(form.port.trim());
  const body: Record<string, unknown> = { host: form.host.trim(), port: port ? port : 465, secure: form.secure };
  const user = form.user.trim();
  if (user) body.user = user;
  if (form.pass !== '') body.pass = form.pass;
  const from = form.from.trim();
  if (from) body.from = from;
  return body;
}

/** Where a channel sends to, as the test results name it. */
export function channelTarget(channel: NotifyChannel): string {
  const key = { email: 'to', sms: 'phone', wechat: 'openid', webhook: 'url' }[channel.type];
  return key ? text(channel.config?.[key]) : '';
}

export function channelErrors(settings: NotifySettings): Map<string, string> {
  const errors = new Map<string, string>();
  for (const ch of settings.channels ?? []) {
    const e = validateNotifyChannel(ch);
    if (e) errors.set(ch.id, e);
  }
  return errors;
}

export interface BlockingInput {
  settings: NotifySettings;
  planAllows: boolean;
  smtpSupported: boolean;
  smtpError: string | null;
  errors: Map<string, string>;
}

/** Why a save may not go out (a dictionary key), in the order the user should fix things; null when it may. */
export function blockingText({ settings, planAllows, smtpSupported, smtpError, errors }: BlockingInput): string | null {
  if (!planAllows) return 'notifyCard.planBlocked';
  if (smtpSupported && smtpError) return smtpError;
  if (errors.size > 0) return 'notifyCard.channelIncomplete';
  const usable = (settings.channels ?? []).some((c) => c.enabled && !errors.has(c.id));
  if (settings.enabled && !usable) return 'notifyCard.needChannel';
  return null;
}

/** Whether the server can deliver a channel's type; mail also goes out through the Hub's own default sender. */
export function channelAvailable(
  type: NotifyChannelType,
  available: NotifyAvailability,
  serverConfigured: boolean,
  ownSender: boolean,
): boolean {
  if (available[type]) return true;
  return type === 'email' && serverConfigured && !ownSender;
}
