// The console's view of a chat's records: attachment entries read from events, the text form of loose
// event fields, and the status classes every reader of a chat's state agrees on.

export type { NodeNotification, PendingApproval, PendingQuestion, SessionEvent, SessionState } from '../../lib/node';

/** An attachment of a user message, as events and the node's attachment reader give it. */
export interface SessionAttachment {
  name: string;
  mimeType: string;
  /** Bytes; 0 when not given. */
  size: number;
  /** The node-side path of the stored copy. */
  path: string;
}

const DEFAULT_ATTACHMENT_NAME = '附件';

/** A loose event field as text: missing or null is empty, a text stays, anything else is its text form. */
export function textOf(value: unknown): string {
  if (value === undefined || value === null) return '';
  return typeof value === 'string' ? value : String(value);
}

/** The usable attachments of an event's list: objects with a non-empty path and type; others are skipped. */
export function sessionAttachmentsOf(value: unknown): SessionAttachment[] {
  if (!Array.isArray(value)) return [];
  const out: SessionAttachment[] = [];
  for (const entry of value) {
    if (!entry || typeof entry !== 'object') continue;
    const e = entry as Record<string, unknown>;
    const path = textOf(e.path).trim();
    const mimeType = textOf(e.mimeType).trim();
    if (path === '' || mimeType === '') continue;
    const size = typeof e.size === 'number' && Number.isFinite(e.size) && e.size > 0 ? e.size : 0;
    out.push({ name: textOf(e.name).trim() || DEFAULT_ATTACHMENT_NAME, mimeType, size, path });
  }
  return out;
}

const BUSY = new Set(['running', 'waiting_approval', 'waiting_question']);
const SETTLED = new Set(['idle', 'completed', 'error', 'interrupted']);

/** A turn runs: the agent works or waits for the user. */
export function isBusyStatus(status: string | null | undefined): boolean {
  return typeof status === 'string' && BUSY.has(status);
}

/** Nothing runs: a message starts a new turn. "stopped" is neither busy nor settled. */
export function isSettledStatus(status: string | null | undefined): boolean {
  return typeof status === 'string' && SETTLED.has(status);
}
