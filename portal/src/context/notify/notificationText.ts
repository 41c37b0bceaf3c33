// What a node's event says in a toast and an alert, and where its toast leads. No React here.

import type { NodeSessionSummary } from '../../lib/hub/nodeSessions';

/** Dictionary keys of the toast titles, by node-event kind; other kinds use "toast.nodeNotify". */
export const TOAST_TITLE_KEYS: Readonly<Record<string, string>> = {
  approval_request: 'toast.approval_request',
  question_asked: 'toast.question_asked',
  turn_completed: 'toast.turn_completed',
  turn_stopped: 'toast.turn_stopped',
  error: 'toast.error',
};

/** The title key of a node event's kind (which a node names), or null for a kind without a title of its own. */
export const toastTitleKey = (kind: string): string | null => (Object.hasOwn(TOAST_TITLE_KEYS, kind) ? TOAST_TITLE_KEYS[kind]! : null);

/** Node-event kinds that arrive often and never make a toast or an alert. */
export const QUIET_NODE_KINDS: ReadonlySet<string> = new Set(['session_status', 'session_snapshot', 'shell_tasks_changed']);

/** A text field counts only when it is a text; it is trimmed. */
const text = (v: unknown): string => (typeof v === 'string' ? v.trim() : '');
const oneLine = (s: string): string => s.replace(/\s+/g, ' ').trim();
const orNothing = (s: string): string | undefined => (s === '' ? undefined : s);

type SessionLike = Pick<NodeSessionSummary, 'name' | 'lastUserMessage'> | null | undefined;

export function notificationText(kind: string, data: unknown, session?: SessionLike): { meta?: string; body?: string } {
  const d = (data && typeof data === 'object' ? data : {}) as Record<string, unknown>;
  const name = text(d.sessionName) || text(session?.name);
  const message = text(d.lastUserMessage) || text(session?.lastUserMessage);
  let body: string;
  switch (kind) {
    case 'turn_completed':
    case 'turn_stopped':
      body = message || text(d.summary);
      break;
    case 'approval_request':
      body = [text(d.toolName), text(d.reason)].filter(Boolean).join(' · ');
      break;
    case 'question_asked':
      body = text(d.question);
      break;
    default:
      body = text(d.message) || message;
  }
  return { meta: orNothing(oneLine(name)), body: orNothing(oneLine(body)) };
}

export interface NodeNotifyRef {
  fleetId?: string;
  nodeId?: string;
  payload: { sessionId?: unknown; projectId?: unknown };
}

/** The route of the chat a node event is about, on its device's page; "/workspace" when it names none. */
export function toastLinkFor(notify: NodeNotifyRef, sessions?: readonly NodeSessionSummary[] | null): string {
  const chat = typeof notify.payload.sessionId === 'string' ? notify.payload.sessionId : '';
  if (!notify.fleetId || !notify.nodeId || !chat) return '/workspace';
  const own = typeof notify.payload.projectId === 'string' ? notify.payload.projectId : '';
  const project = own || sessions?.find((s) => s.sessionId === chat)?.projectId || '';
  const enc = encodeURIComponent;
  return (
    '/fleets/' + enc(notify.fleetId) + '/nodes/' + enc(notify.nodeId) + '/sessions' + (project ? '/p/' + enc(project) : '') + '/s/' + enc(chat)
  );
}
