// Values the Hub sends as codes (a run's status, an order's status, a plan) shown as words of the user's
// language. A value this version has no word for is shown as it was sent, never as a dictionary key.

import { isI18nKey, type Translate } from '../../i18n';

/** The text of `prefix + value` when the dictionaries have that key, else the value itself. */
export function wordFor(t: Translate, prefix: string, value: string): string {
  return isI18nKey(prefix + value) ? t(prefix + value) : value;
}

const ORDER_STATUS_KEYS: Readonly<Record<string, string>> = {
  created: 'account.orderStatusCreated',
  paid: 'account.orderStatusPaid',
  refunded: 'account.orderStatusRefunded',
};

const PLAN_KEYS: Readonly<Record<string, string>> = { free: 'admin.planFree', pro: 'admin.planPro', team: 'admin.planTeam' };

const PERIOD_KEYS: Readonly<Record<string, string>> = { yearly: 'account.year', monthly: 'account.month' };

const known = (keys: Readonly<Record<string, string>>, value: string) => (Object.prototype.hasOwnProperty.call(keys, value) ? keys[value] : undefined);

export function orderStatusText(t: Translate, status: string): string {
  const key = known(ORDER_STATUS_KEYS, status);
  return key ? t(key) : status;
}

/** A plan's name; no plan at all is the free one. */
export function planName(t: Translate, plan: string | null | undefined): string {
  const key = known(PLAN_KEYS, (plan || 'free').toLowerCase());
  return key ? t(key) : String(plan);
}

/** "Plan/period" of an order or a subscription; empty for one that is not for a plan (a top-up). */
export function planPeriodText(t: Translate, plan: string | null | undefined, period: string | null | undefined): string {
  if (!plan) return '';
  const periodKey = period ? known(PERIOD_KEYS, period) : undefined;
  return planName(t, plan) + (period ? '/' + (periodKey ? t(periodKey) : period) : '');
}

// The operating systems nodes name by their run time's code. Their names are the same in every language.
const PLATFORM_NAMES: Readonly<Record<string, string>> = {
  win32: 'Windows',
  windows: 'Windows',
  darwin: 'macOS',
  macos: 'macOS',
  linux: 'Linux',
  freebsd: 'FreeBSD',
};

/** An operating system's name for the code a node sends ("win32" → "Windows"); another value as sent. */
export function platformName(platform: string | null | undefined): string {
  const value = typeof platform === 'string' ? platform : '';
  const code = value.toLowerCase();
  return Object.hasOwn(PLATFORM_NAMES, code) ? PLATFORM_NAMES[code]! : value;
}
