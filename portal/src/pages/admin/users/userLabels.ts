// How the users pages name an account.

import type { AdminUserRow } from '../adminTypes';

/** The heading of an account: "nickname · " when it has one, then e-mail, phone or "-" (or the id). */
export function userTitle(u: Pick<AdminUserRow, 'nickname' | 'email' | 'phone' | 'id'>, last: 'dash' | 'id'): string {
  const head = u.nickname ? u.nickname + ' · ' : '';
  return head + (u.email || u.phone || (last === 'id' ? u.id : '-'));
}
