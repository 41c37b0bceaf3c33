// How the users pages name an account and its plan.

import type { AdminUserRow } from '../adminTypes';

/** The heading of an account: "nickname · " when it has one, then e-mail, phone or "-" (or the id). */
export function userTitle(u: Pick<AdminUserRow, 'nickname' | 'email' | 'phone' | 'id'>, last: 'dash' | 'id'): string {
  const head = u.nickname ? u.nickname + ' · ' : '';
  return head + (u.email || u.phone || (last === 'id' ? u.id : '-'));
}

/** "free" is a word of the page's language; other plans are shown in capitals (PRO, TEAM). */
export function planText(plan: string | null | undefined, freeLabel: string): string {
  return !plan || plan === 'free' ? freeLabel : plan.toUpperCase();
}
