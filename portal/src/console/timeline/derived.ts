// Values derived from a chat's events or rows: context usage, what the running turn is doing, the agent's
// latest to-do list, and which failed turn the user can retry.

import type { EventSeq } from '../session/eventLog';
import { isBusyStatus, textOf, type SessionAttachment, type SessionEvent } from '../session/records';
import { compactionInfoOf } from './compaction';
import type { ContextUsage, RunPhase, TimelineItem, TodoState, TodoStatus, UserItem } from './types';

const dataOf = (e: SessionEvent): Record<string, unknown> =>
  e.data && typeof e.data === 'object' ? (e.data as Record<string, unknown>) : {};
const positive = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);

/** The last known context size: a reply's reported usage, or a compaction's estimate. */
export function contextUsageOf(events: EventSeq): ContextUsage | null {
  for (let i = events.length - 1; i >= 0; i--) {
    const e = events.at(i)!;
    const data = dataOf(e);
    if (e.type === 'assistant_message' && data.usage && typeof data.usage === 'object') {
      const u = data.usage as Record<string, unknown>;
      const used = positive(u.input) + positive(u.cacheRead) + positive(u.cacheWrite);
      if (used > 0) return { used, estimated: false };
    } else if (e.type === 'compacting') {
      const tokens = positive(data.tokens);
      if (tokens > 0) return { used: tokens, estimated: true };
    }
  }
  return null;
}

/** What the running turn does now, judged by its latest telling event; null unless the chat is busy. */
export function runPhaseOf(events: EventSeq, status: string | null | undefined): RunPhase | null {
  if (!isBusyStatus(status)) return null;
  let start = 0;
  for (let i = events.length - 1; i >= 0; i--) {
    if (events.at(i)!.type === 'turn_start') {
      start = i;
      break;
    }
  }
  const since = events.at(start)?.ts;
  for (let i = events.length - 1; i >= start; i--) {
    const e = events.at(i)!;
    const data = dataOf(e);
    switch (e.type) {
      case 'tool_started':
      case 'tool_proposed':
        return { kind: 'tool', since, tool: textOf(data.name).trim() };
      case 'permission_required':
        return { kind: 'approval', since };
      case 'ask_user_question':
        return { kind: 'question', since };
      case 'tool_finished':
        return { kind: 'toolResult', since };
      case 'reasoning_delta':
        return { kind: 'reasoning', since };
      case 'assistant_delta':
      case 'assistant_message':
        return { kind: 'writing', since };
      case 'llm_request':
        return { kind: 'thinking', since, model: textOf(data.model).trim() };
      case 'compacting': {
        const compact = compactionInfoOf('compacting', data);
        return compact ? { kind: 'compacting', since, compact } : { kind: 'compacting', since };
      }
      case 'queue_steering':
        return { kind: 'queued', since };
      case 'turn_start':
        return { kind: 'prepare', since };
      default:
        break;
    }
  }
  return { kind: 'prepare', since };
}

function todoStatus(value: unknown): TodoStatus {
  const s = textOf(value);
  if (s === 'completed' || s === 'done') return 'done';
  return s === 'in_progress' ? 'in_progress' : 'pending';
}

/** The raw to-do entries a "todo_write" call carries, or null for any other event. */
function todoEntriesOf(e: SessionEvent): unknown[] | null {
  if (e.type !== 'tool_proposed') return null;
  const data = dataOf(e);
  if (data.name !== 'todo_write' || !data.arguments || typeof data.arguments !== 'object') return null;
  const args = data.arguments as Record<string, unknown>;
  return Array.isArray(args.todos) ? args.todos : Array.isArray(args.items) ? args.items : null;
}

function todoStateOf(e: SessionEvent, list: unknown[], ended: boolean): TodoState {
  const todos: TodoState['todos'] = [];
  for (const entry of list) {
    if (entry === null || entry === undefined) continue;
    if (typeof entry === 'object') {
      const o = entry as Record<string, unknown>;
      todos.push({ content: textOf(o.content), status: todoStatus(o.status) });
    } else {
      todos.push({ content: textOf(entry), status: 'pending' });
    }
  }
  // A turn that ended after this list (stopped, failed or done) leaves nothing in progress: what was in
  // progress is shown as stopped, not as running on.
  if (ended && todos.some((t) => t.status === 'in_progress')) {
    return { todos: todos.map((t) => (t.status === 'in_progress' ? { ...t, status: 'stopped' } : t)), seq: Number(e.seq) || 0, ts: e.ts, stopped: true };
  }
  return { todos, seq: Number(e.seq) || 0, ts: e.ts };
}

/**
 * Follows a chat's latest to-do list as its list of events grows: a list that only grew at its end is read
 * from where the last call stopped, so a streamed batch costs the same in a long chat as in a short one.
 */
export function createTodoTracker(): (events: EventSeq) => TodoState | null {
  let length = 0;
  let first: SessionEvent | undefined;
  let last: SessionEvent | undefined;
  /** The last event that carried a list, and whether a turn ended after it. */
  let found: { event: SessionEvent; list: unknown[] } | null = null;
  let ended = false;
  return (events) => {
    const grew = length > 0 && events.length >= length && events.at(0) === first && events.at(length - 1) === last;
    if (!grew) {
      found = null;
      ended = false;
    }
    for (let i = grew ? length : 0; i < events.length; i++) {
      const e = events.at(i)!;
      const list = todoEntriesOf(e);
      if (list) {
        found = { event: e, list };
        ended = false;
      } else if (e.type === 'turn_end' || e.type === 'interrupted') {
        ended = true;
      }
    }
    length = events.length;
    first = events.at(0);
    last = events.at(length - 1);
    return found ? todoStateOf(found.event, found.list, ended) : null;
  };
}

/** The to-do list of the agent's last "todo_write" call that carried one. */
export function latestTodos(events: EventSeq): TodoState | null {
  return createTodoTracker()(events);
}

function lastUserRow(items: readonly TimelineItem[]): { row: UserItem; index: number } | null {
  for (let i = items.length - 1; i >= 0; i--) {
    const row = items[i]!;
    if (row.kind === 'user' && !row.steering) return { row, index: i };
  }
  return null;
}

/** The trimmed text of the last message that started a turn. */
export function lastUserText(items: readonly TimelineItem[]): string {
  return lastUserRow(items)?.row.text.trim() ?? '';
}

export interface RetryTarget {
  noticeId: number;
  text: string;
  attachments?: SessionAttachment[];
}

/** The last failed turn's message, offered on its last error notice. */
export function retryTargetOf(items: readonly TimelineItem[]): RetryTarget | null {
  const user = lastUserRow(items);
  if (!user) return null;
  let noticeId = -1;
  for (let i = items.length - 1; i > user.index; i--) {
    const row = items[i]!;
    if (row.kind === 'notice' && row.level === 'error') {
      noticeId = row.id;
      break;
    }
  }
  const text = user.row.text.trim();
  const attachments = user.row.attachments;
  if (noticeId < 0 || (text === '' && !attachments?.length)) return null;
  return attachments?.length ? { noticeId, text, attachments } : { noticeId, text };
}
