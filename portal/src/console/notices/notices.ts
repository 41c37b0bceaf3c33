// The console's notices of other chats: what a node notification becomes, how the small stack keeps them,
// and which chats wait for the user.

import type { ConsoleLabels } from '../../ui/labels';
import type { NodeNotification } from '../session/records';

export interface ConsoleNotice {
  /** Session id + ":" + kind: a newer notice of the same kind for a chat replaces the older one. */
  id: string;
  sessionId: string;
  sessionName: string;
  kind: string;
  data: Record<string, unknown>;
  ts: number | string;
}

export type NoticeLevel = 'warn' | 'danger' | 'info';

const ATTENTION_KINDS = new Set(['approval_request', 'question_asked']);
/** Kinds that belong to the chat's own state or the shell panel, never to the stack. */
const IGNORED_KINDS = new Set(['session_status', 'session_snapshot', 'shell_tasks_changed']);
const MAX_TURN_NOTICES = 4;
const MAX_TEXT = 160;

export const isAttentionKind = (kind: string) => ATTENTION_KINDS.has(kind);
/** Neither an attention kind nor an error: a finished or stopped turn, or any other kind. */
export const isTurnNotice = (n: Pick<ConsoleNotice, 'kind'>) => !isAttentionKind(n.kind) && n.kind !== 'error';

export function noticeLevel(kind: string): NoticeLevel {
  if (isAttentionKind(kind)) return 'warn';
  return kind === 'error' ? 'danger' : 'info';
}

export function noticeIcon(kind: string): string {
  switch (kind) {
    case 'approval_request':
      return 'bell';
    case 'question_asked':
      return 'question';
    case 'turn_completed':
      return 'check';
    default:
      return 'info';
  }
}

type TitleKey = 'notifyApprovalRequest' | 'notifyQuestionAsked' | 'notifyTurnCompleted' | 'notifyTurnStopped' | 'notifyError';
const TITLES: Readonly<Record<string, TitleKey>> = {
  approval_request: 'notifyApprovalRequest',
  question_asked: 'notifyQuestionAsked',
  turn_completed: 'notifyTurnCompleted',
  turn_stopped: 'notifyTurnStopped',
  error: 'notifyError',
};

export function noticeTitle(labels: Pick<ConsoleLabels, TitleKey>, kind: string): string {
  return labels[Object.prototype.hasOwnProperty.call(TITLES, kind) ? TITLES[kind]! : 'notifyError'];
}

/** White space collapsed, trimmed, at most 160 characters ("…" appended when cut); only texts count. */
export function shortNoticeText(value: unknown): string {
  if (typeof value !== 'string') return '';
  const flat = value.replace(/\s+/g, ' ').trim();
  const chars = Array.from(flat);
  return chars.length > MAX_TEXT ? chars.slice(0, MAX_TEXT).join('') + '…' : flat;
}

/** The text a notice shows, taken from the field its kind names. */
export function noticeText(notice: Pick<ConsoleNotice, 'kind' | 'data'>): string {
  const d = notice.data;
  switch (notice.kind) {
    case 'approval_request':
      return shortNoticeText(d.reason) || shortNoticeText(d.toolName);
    case 'question_asked':
      return shortNoticeText(d.question);
    case 'turn_completed':
    case 'turn_stopped':
      return shortNoticeText(d.summary);
    case 'error':
      return shortNoticeText(d.error);
    default:
      return '';
  }
}

/** An id longer than 14 characters as its first 6, "…" and its last 6. */
export function shortId(id: string): string {
  return id.length > 14 ? id.slice(0, 6) + '…' + id.slice(-6) : id;
}

/**
 * The notice a notification makes, or null when the stack has no use for it: kinds of the chat's own
 * state, notifications without a chat, and those of another project (when both projects are known).
 */
export function noticeOf(n: NodeNotification, currentProject: string | null, nameOf: (sessionId: string) => string | undefined, now = Date.now()): ConsoleNotice | null {
  if (IGNORED_KINDS.has(n.kind)) return null;
  const sessionId = typeof n.sessionId === 'string' ? n.sessionId : '';
  if (sessionId === '') return null;
  // Older nodes name the project as the tenant.
  const project = typeof n.projectId === 'string' && n.projectId !== '' ? n.projectId : typeof n.tenantId === 'string' && n.tenantId !== '' ? n.tenantId : null;
  if (project !== null && currentProject !== null && project !== currentProject) return null;
  const data = n.data && typeof n.data === 'object' && !Array.isArray(n.data) ? (n.data as Record<string, unknown>) : {};
  const name = nameOf(sessionId);
  return {
    id: sessionId + ':' + n.kind,
    sessionId,
    sessionName: name ? name : shortId(sessionId),
    kind: n.kind,
    data,
    ts: typeof n.ts === 'number' || typeof n.ts === 'string' ? n.ts : now,
  };
}

/**
 * The stack with `notice` added: a notice of the same id goes; a notice that is not an attention kind
 * ends the chat's waiting, so its attention notices go; at most 4 turn notices stay, the oldest leaving
 * first. Attention and error notices never leave by that limit.
 */
export function addNotice(list: readonly ConsoleNotice[], notice: ConsoleNotice): ConsoleNotice[] {
  let next = list.filter((n) => n.id !== notice.id);
  if (!isAttentionKind(notice.kind)) next = next.filter((n) => !(n.sessionId === notice.sessionId && isAttentionKind(n.kind)));
  if (isTurnNotice(notice)) {
    let excess = next.filter(isTurnNotice).length + 1 - MAX_TURN_NOTICES;
    if (excess > 0) {
      next = next.filter((n) => {
        if (excess > 0 && isTurnNotice(n)) {
          excess--;
          return false;
        }
        return true;
      });
    }
  }
  return [...next, notice];
}

/** The stack without the notices of one chat (it was opened, or its tab became active). */
export function withoutChat(list: readonly ConsoleNotice[], sessionId: string): ConsoleNotice[] {
  return list.filter((n) => n.sessionId !== sessionId);
}

const WAITING = new Set(['waiting_approval', 'waiting_question']);

/**
 * The chats that wait for the user: an attention notice in the stack or a waiting status in the chat
 * list; the chat in front of the user never does.
 */
export function chatsNeedingAttention(
  notices: readonly ConsoleNotice[],
  sessions: ReadonlyArray<{ sessionId: string; status?: string }>,
  activeSessionId: string | null,
): Set<string> {
  const out = new Set<string>();
  for (const n of notices) if (isAttentionKind(n.kind)) out.add(n.sessionId);
  for (const s of sessions) if (s.status !== undefined && WAITING.has(s.status)) out.add(s.sessionId);
  if (activeSessionId !== null) out.delete(activeSessionId);
  return out;
}
