// Rules of the share and activity dialogs: the default expiry, reading the expiry input, how a grant's state
// and an activity entry read.

import type { NodeActivityEntry, NodeGrant } from '../../lib/hub/types';

export const ACTIVITY_PAGE_SIZE = 50;
export const SHARE_DAYS_MS = 7 * 24 * 60 * 60 * 1000;

const two = (n: number) => String(n).padStart(2, '0');

/** A date-and-time input's value in local time: "YYYY-MM-DDTHH:mm". */
export function toDatetimeLocalValue(d: Date): string {
  return String(d.getFullYear()).padStart(4, '0') + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + 'T' + two(d.getHours()) + ':' + two(d.getMinutes());
}

/** Seven days from now, to the minute. */
export function defaultShareExpiry(now: number = Date.now()): string {
  const d = new Date(now + SHARE_DAYS_MS);
  d.setSeconds(0, 0);
  return toDatetimeLocalValue(d);
}

/** The input's local date and time as an ISO time in UTC, or null when it is no valid time. */
export function expiryToIso(value: string): string | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(value.trim());
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map((x) => Number(x ?? 0));
  const date = new Date(y, mo - 1, d, h, mi, s || 0, 0);
  // Reject values the Date rolls over (31 February, 25:00).
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d || date.getHours() !== h || date.getMinutes() !== mi) return null;
  return date.toISOString();
}

export type GrantStatusKey = 'share.reasonSelf' | 'share.reasonOwner' | 'share.statusExpired' | 'share.statusActive';

export function grantStatusKey(g: Pick<NodeGrant, 'status' | 'revokedReason'>): GrantStatusKey {
  if (g.status === 'revoked') return g.revokedReason === 'self' ? 'share.reasonSelf' : 'share.reasonOwner';
  if (g.status === 'expired') return 'share.statusExpired';
  return 'share.statusActive';
}

// A Map, not an object: the codes come from the Hub, and an object would answer "__proto__" or "toString"
// with something of its own.
export const ACTIVITY_ACTION_KEYS: ReadonlyMap<string, string> = new Map([
  ['command', 'share.act.command'],
  ['credential_issue', 'share.act.credentialIssue'],
  ['rename_node', 'share.act.renameNode'],
  ['rename_node_self', 'share.act.renameNodeSelf'],
  ['move_node', 'share.act.moveNode'],
  ['enroll', 'share.act.enroll'],
  ['enroll_node', 'share.act.enroll'],
  ['enroll_account', 'share.act.enroll'],
  ['enroll_token', 'share.act.enroll'],
  ['issue_enrollment', 'share.act.issueEnrollment'],
  ['create_fleet', 'share.act.fleetCreate'],
  ['rename_fleet', 'share.act.fleetRename'],
  ['delete_fleet', 'share.act.fleetDelete'],
  ['grant_create', 'share.act.grantCreate'],
  ['grant_extend', 'share.act.grantExtend'],
  ['grant_revoke', 'share.act.grantRevoke'],
  ['grant_leave', 'share.act.grantLeave'],
]);

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const optionalText = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

/**
 * The entries of an activity page as the dialog can show them: whatever is not an entry at all is left out,
 * and a field of the wrong kind reads as absent, so that one odd entry neither breaks the list nor hides
 * the others.
 */
export function activityEntriesOf(page: unknown): NodeActivityEntry[] {
  const items = page && typeof page === 'object' ? (page as { items?: unknown }).items : undefined;
  if (!Array.isArray(items)) return [];
  const entries: NodeActivityEntry[] = [];
  for (const raw of items) {
    if (!raw || typeof raw !== 'object') continue;
    const e = raw as Record<string, unknown>;
    const actor = e.actor && typeof e.actor === 'object' ? (e.actor as Record<string, unknown>) : {};
    entries.push({
      id: text(e.id),
      ts: text(e.ts),
      actor: { label: text(actor.label), userId: text(actor.userId), via: text(actor.via) as NodeActivityEntry['actor']['via'] },
      action: text(e.action),
      result: text(e.result) as NodeActivityEntry['result'],
      summary: text(e.summary),
      commandType: optionalText(e.commandType),
      target: optionalText(e.target),
      projectId: optionalText(e.projectId),
      sessionId: optionalText(e.sessionId),
      client: optionalText(e.client),
    });
  }
  return entries;
}

/** The dictionary key of an action code, or null for a code this version has no words for. */
export const activityActionKey = (action: string): string | null => ACTIVITY_ACTION_KEYS.get(action) ?? null;

export function roleKey(via: string): string {
  return via === 'operator' ? 'share.roleOperator' : via === 'owner' ? 'share.roleOwner' : 'share.roleUnknown';
}

export function resultTag(result: string): { key: string; className: string } {
  if (result === 'denied') return { key: 'share.resultDenied', className: 'ws-tag-warn' };
  if (result === 'error') return { key: 'share.resultError', className: 'ws-tag-err' };
  if (result === 'ok') return { key: 'share.resultOk', className: 'ws-tag-ok' };
  return { key: 'share.resultOk', className: '' };
}

/** The gateway hint: entries are loaded and none is a relayed command. */
export const needsCommandHint = (entries: readonly Pick<NodeActivityEntry, 'action'>[]) =>
  entries.length > 0 && !entries.some((e) => e.action === 'command');

export type ActivityChip = { key: string; value: string };

export function activityChips(e: NodeActivityEntry): ActivityChip[] {
  const chips: ActivityChip[] = [];
  const add = (key: string, value: string | undefined) => {
    if (value) chips.push({ key, value });
  };
  add('share.chipCommand', e.commandType);
  add('share.chipTarget', e.target);
  add('share.chipProject', e.projectId);
  add('share.chipSession', e.sessionId);
  add('share.chipClient', e.client);
  return chips;
}
