// The console's number, money and label rules, shared by every tab.

import type { AuditEntry } from './adminTypes';

/** Rows per page of the console's paged lists. */
export const ADMIN_PAGE_SIZE = 50;

/**
 * Cents of yuan as "¥12.34"; a negative amount keeps its sign after the currency sign. A value that is no
 * amount at all (a Hub field of the wrong kind) reads "—", never "¥NaN".
 */
export function formatCents(cents: number | null | undefined): string {
  const v = Number(cents ?? 0);
  return Number.isFinite(v) ? '¥' + (v / 100).toFixed(2) : '—';
}

/** Usage costs are the only amounts in US dollars. */
export function formatUsd(amount: number | null | undefined): string {
  return '$' + (amount ?? 0).toFixed(2);
}

/** Token counts: 1.23M, 4.6K, or the plain number below a thousand. */
export function formatCompact(n: number | null | undefined): string {
  const v = n ?? 0;
  if (v >= 1_000_000) return (v / 1_000_000).toFixed(2) + 'M';
  if (v >= 1_000) return (v / 1_000).toFixed(1) + 'K';
  return String(v);
}

/** Pages of a list of `total` rows; an empty list still has its one page. */
export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / ADMIN_PAGE_SIZE));
}

/** How an account is named where one line must do: e-mail, else phone, else id. */
export function contactOf(u: { id?: string | null; email?: string | null; phone?: string | null }): string {
  return u.email || u.phone || u.id || '';
}

/**
 * The expiry a plan date stands for: the last second of that calendar day in the browser's own zone, as
 * UTC ISO text. A free plan, an empty date or text that is no date clears the expiry.
 */
export function planExpiryIso(plan: string, date: string): string | null {
  if (plan === 'free') return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  if (!m) return null;
  const at = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 23, 59, 59, 0);
  return Number.isNaN(at.getTime()) ? null : at.toISOString();
}

/**
 * The calendar day, in the browser's own zone, that a stored expiry falls on: what the date input shows, so
 * that opening and saving without a change keeps the expiry (`planExpiryIso` of it gives the same instant
 * back). "" for no expiry or text that is no time.
 */
export function planExpiryDate(iso: string | null | undefined): string {
  if (!iso) return '';
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return '';
  const two = (n: number) => String(n).padStart(2, '0');
  return `${String(at.getFullYear()).padStart(4, '0')}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
}

/** Who did it, for the audit log: "phone(nickname)", else either one, else the id, else "-". */
export function auditActorLabel(entry: Pick<AuditEntry, 'userId' | 'userPhone' | 'userNickname'>): string {
  const phone = (entry.userPhone ?? '').trim();
  const nickname = (entry.userNickname ?? '').trim();
  if (phone && nickname) return phone + '(' + nickname + ')';
  return phone || nickname || entry.userId || '-';
}

/** An audit entry's detail as one line of compact JSON; an absent detail reads as an empty object. */
export function auditDetailText(detail: unknown): string {
  return JSON.stringify(detail ?? {}) ?? '{}';
}
