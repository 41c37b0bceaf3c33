// The task model the bubble shows: a session list summed up by state, the ball's count, a task's display
// name and where a click on a task leads. Pure functions, shared by the bubble window and the in-page bubble.

import type { OpenTarget } from '../lib/desktop';

/** One chat as the bubble reads it: an entry of the node's session states or of a remote node's list. */
export interface BubbleSession {
  sessionId: string;
  projectId: string;
  name?: string | null;
  status: string;
  lastUserMessage?: string | null;
  lastStartedAt?: string | null;
  lastCompletedAt?: string | null;
}

export type BubbleMode = 'waiting' | 'error' | 'running' | 'idle';

export interface BubbleSummary {
  mode: BubbleMode;
  waiting: number;
  running: number;
  error: number;
  waitingItems: BubbleSession[];
  runningItems: BubbleSession[];
  errorItems: BubbleSession[];
  recentCompletedItems: BubbleSession[];
  items: BubbleSession[];
}

export const RECENT_COMPLETED_LIMIT = 6;
const NAME_CHARS = 18;
const ID_CHARS = 8;

export const isWaitingStatus = (status: string) => status === 'waiting_approval' || status === 'waiting_question';

/** A date-time text as milliseconds; missing or unreadable counts as 0, so such tasks sort last. */
function timeOf(text: string | null | undefined): number {
  if (!text) return 0;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : 0;
}

const byStartNewest = (a: BubbleSession, b: BubbleSession) => timeOf(b.lastStartedAt) - timeOf(a.lastStartedAt);
const completedAt = (s: BubbleSession) => (s.lastCompletedAt && timeOf(s.lastCompletedAt)) || timeOf(s.lastStartedAt);

export function summarizeSessions(sessions: readonly BubbleSession[]): BubbleSummary {
  const waitingItems: BubbleSession[] = [];
  const runningItems: BubbleSession[] = [];
  const errorItems: BubbleSession[] = [];
  const completed: BubbleSession[] = [];
  for (const s of sessions) {
    if (isWaitingStatus(s.status)) waitingItems.push(s);
    else if (s.status === 'running') runningItems.push(s);
    else if (s.status === 'error') errorItems.push(s);
    else if (s.status === 'completed') completed.push(s);
  }
  waitingItems.sort(byStartNewest);
  runningItems.sort(byStartNewest);
  errorItems.sort(byStartNewest);
  completed.sort((a, b) => completedAt(b) - completedAt(a));
  const mode: BubbleMode = waitingItems.length
    ? 'waiting'
    : errorItems.length
      ? 'error'
      : runningItems.length
        ? 'running'
        : 'idle';
  return {
    mode,
    waiting: waitingItems.length,
    running: runningItems.length,
    error: errorItems.length,
    waitingItems,
    runningItems,
    errorItems,
    recentCompletedItems: completed.slice(0, RECENT_COMPLETED_LIMIT),
    items: [...waitingItems, ...runningItems, ...errorItems],
  };
}

/** The number the ball shows: the count of the summary's mode; nothing when idle. */
export function bubbleCount(summary: BubbleSummary): string {
  switch (summary.mode) {
    case 'waiting':
      return String(summary.waiting);
    case 'error':
      return String(summary.error);
    case 'running':
      return String(summary.running);
    default:
      return '';
  }
}

// Whole characters, so a cut never splits a surrogate pair of an emoji or a rare CJK character.
const firstChars = (text: string, n: number) => Array.from(text).slice(0, n).join('');

export function bubbleItemName(session: BubbleSession): string {
  const name = (session.name ?? '').trim();
  if (name) return name;
  const message = (session.lastUserMessage ?? '').trim();
  if (message) return Array.from(message).length > NAME_CHARS ? firstChars(message, NAME_CHARS) + '…' : message;
  return firstChars(session.sessionId, ID_CHARS);
}

/** Where a click on a task leads: a local chat, a chat of a known remote node, else the workspace. */
export function bubbleTarget(
  session: BubbleSession,
  localSessionIds: ReadonlySet<string>,
  nodeIdBySession: ReadonlyMap<string, string>,
): OpenTarget {
  const { projectId, sessionId } = session;
  if (localSessionIds.has(sessionId)) return { kind: 'session', nodeId: null, projectId, sessionId };
  const nodeId = nodeIdBySession.get(sessionId);
  if (nodeId !== undefined) return { kind: 'session', nodeId, projectId, sessionId };
  return { kind: 'workspace' };
}
