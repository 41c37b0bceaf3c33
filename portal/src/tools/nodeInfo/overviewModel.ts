// The overview's list of chat states: how node notifications change it, how it is ordered, counted and
// filtered. Pure, so that the component only wires it to the node and the page.

import type { NodeNotification } from '../../lib/node';

export interface ChatState {
  projectId: string;
  projectName?: string | null;
  sessionId: string;
  name?: string | null;
  status: string;
  lastUserMessage?: string | null;
  lastCompletedAt?: string | null;
}

/** Chats that need the user first, then running ones, then by how finished they are. */
export const STATUS_ORDER: Readonly<Record<string, number>> = {
  waiting_approval: 0,
  waiting_question: 1,
  running: 2,
  error: 3,
  completed: 4,
  stopped: 5,
  interrupted: 6,
  idle: 7,
};
const OTHER_STATUS = 9;

export const statusRank = (status: string): number =>
  Object.prototype.hasOwnProperty.call(STATUS_ORDER, status) ? STATUS_ORDER[status] : OTHER_STATUS;

/** Where the overview stands: its project and the name it shows for it. */
export interface OverviewScope {
  projectId?: string | null;
  projectName?: string | null;
}

export interface NotificationEffect {
  /** The same array when nothing changed. */
  list: ChatState[];
  /** The list should be read again from the node (after the merging delay). */
  reload: boolean;
}

const RELOADING_KINDS = new Set(['turn_completed', 'turn_stopped', 'error']);
const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

/** What one node notification does to the overview's list. */
export function applyNotification(list: ChatState[], n: NodeNotification, scope: OverviewScope): NotificationEffect {
  if (RELOADING_KINDS.has(n.kind)) return { list, reload: true };
  if (n.kind !== 'session_status') return { list, reload: false };
  const status = n.data && typeof n.data === 'object' ? text((n.data as { status?: unknown }).status) : null;
  // Older nodes name the project as their tenant.
  const projectId = text(n.projectId) ?? text(n.tenantId);
  const sessionId = text(n.sessionId);
  if (status === null || projectId === null || sessionId === null) return { list, reload: false };
  const reload = status === 'running';
  const at = list.findIndex((c) => c.projectId === projectId && c.sessionId === sessionId);
  if (status === 'deleted') return { list: at < 0 ? list : list.filter((_, i) => i !== at), reload };
  if (at < 0) {
    const projectName = projectId === scope.projectId ? (scope.projectName ?? projectId) : projectId;
    return { list: [...list, { projectId, projectName, sessionId, name: null, status }], reload };
  }
  if (list[at].status === status) return { list, reload };
  const next = list.slice();
  next[at] = { ...list[at], status };
  return { list: next, reload };
}

/** By status rank, then project name, then chat name (else id). */
export function sortChats(list: readonly ChatState[]): ChatState[] {
  const compare = (a: string, b: string) => a.localeCompare(b);
  const chatName = (c: ChatState) => c.name || c.sessionId;
  return [...list].sort(
    (a, b) =>
      statusRank(a.status) - statusRank(b.status) ||
      compare(a.projectName || a.projectId, b.projectName || b.projectId) ||
      compare(chatName(a), chatName(b)),
  );
}

export type OverviewFilter = 'all' | 'running' | 'waiting' | 'error' | 'completed';
export const OVERVIEW_FILTERS: readonly OverviewFilter[] = ['all', 'running', 'waiting', 'error', 'completed'];

const isWaiting = (status: string) => status === 'waiting_approval' || status === 'waiting_question';

export function matchesFilter(status: string, filter: OverviewFilter): boolean {
  switch (filter) {
    case 'all':
      return true;
    case 'waiting':
      return isWaiting(status);
    default:
      return status === filter;
  }
}

export function countChats(list: readonly ChatState[]): Record<OverviewFilter, number> {
  const counts: Record<OverviewFilter, number> = { all: list.length, running: 0, waiting: 0, error: 0, completed: 0 };
  for (const c of list) {
    for (const f of OVERVIEW_FILTERS) if (f !== 'all' && matchesFilter(c.status, f)) counts[f]++;
  }
  return counts;
}

/** Reads the node's answer leniently: entries without a chat id are left out. */
export function normalizeChatStates(raw: unknown): ChatState[] {
  if (!Array.isArray(raw)) return [];
  const out: ChatState[] = [];
  for (const r of raw) {
    if (!r || typeof r !== 'object') continue;
    const e = r as Record<string, unknown>;
    const sessionId = text(e.sessionId);
    if (sessionId === null) continue;
    out.push({
      projectId: text(e.projectId) ?? text(e.tenantId) ?? '',
      projectName: text(e.projectName),
      sessionId,
      name: text(e.name),
      status: text(e.status) ?? 'idle',
      lastUserMessage: text(e.lastUserMessage),
      lastCompletedAt: text(e.lastCompletedAt),
    });
  }
  return out;
}

/**
 * Reloads asked for by notifications wait `delayMs`; every further request while one waits joins it, so a
 * burst of notifications costs one read of the list.
 */
export function createReloadScheduler(reload: () => void, delayMs = 1_000) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    request() {
      if (timer !== null) return;
      timer = setTimeout(() => {
        timer = null;
        reload();
      }, delayMs);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
