// The rows of a chat timeline and the values derived from a chat's events.

import type { EventSeq } from '../session/eventLog';
import type { SessionAttachment } from '../session/records';
import type { RowList } from './rowList';
import type { ToolIndex } from './toolIndex';

export type ToolStatus = 'proposed' | 'running' | 'ok' | 'error' | 'denied' | 'interrupted';

interface RowBase {
  /** The `seq` of the event that created the row; unique within a chat. */
  id: number;
  /** That event's time. */
  ts: string | number;
}

export interface UserItem extends RowBase {
  kind: 'user';
  text: string;
  /** Sent while a turn ran. */
  steering?: boolean;
  /** Present only when not empty. */
  attachments?: SessionAttachment[];
}

export interface AssistantItem extends RowBase {
  kind: 'assistant';
  text: string;
  /** Present once any reasoning arrived. */
  reasoning?: string;
  streaming: boolean;
  usage?: Record<string, unknown>;
}

export interface ToolItem extends RowBase {
  kind: 'tool';
  reqId: string;
  name: string;
  status: ToolStatus;
  args?: unknown;
  approvalRequired?: boolean;
  reason?: string;
  resultPreview?: string;
  durationMs?: number;
}

export interface PlanItem extends RowBase {
  kind: 'plan';
  plan: unknown;
}

export type NoticeLevel = 'info' | 'warn' | 'error';
export type NoticeCode = 'compacting' | 'compacted' | 'interrupted' | 'llm_retry' | 'error';

export interface NoticeItem extends RowBase {
  kind: 'notice';
  level: NoticeLevel;
  code: NoticeCode;
  detail?: string;
  compact?: CompactionInfo;
}

export interface TurnEndItem extends RowBase {
  kind: 'turnEnd';
  /** "completed" when the event gave none. */
  status: string;
  iterations?: number;
  durationMs?: number;
  producedFiles: string[];
}

export type TimelineItem = UserItem | AssistantItem | ToolItem | PlanItem | NoticeItem | TurnEndItem;

export type CompactionInfo =
  | {
      kind: 'start';
      trigger: 'overflow' | 'threshold';
      tokens?: number;
      estimated: boolean;
      contextWindow?: number;
      outboundMessages?: number;
    }
  | { kind: 'done'; method: 'trimmed' | 'summarized'; messagesBefore: number; messagesAfter: number };

export interface TimelineState {
  /** The rows in chunks; a chunk that a reduction did not touch keeps its identity. */
  rows: RowList<TimelineItem>;
  /** The same rows as one list. */
  readonly items: readonly TimelineItem[];
  /** How many events were reduced. */
  count: number;
  /** `seq` of the last reduced event; 0 for none. */
  lastSeq: number;
  /** `seq` of the first reduced event; 0 for none (tells a capped list from one with earlier pages). */
  firstSeq: number;
  /** Index of the reply row still being streamed; -1 for none. */
  curIdx: number;
  /** Start of the open turn in milliseconds; 0 for none. */
  turnStartMs: number;
  /**
   * Tool row position by `reqId`, counted from the first row ever made (the row's index is the position
   * minus `rowBase`). Handed on to the result that continues this one.
   */
  toolIdx: ToolIndex;
  /** How many rows were dropped at the front since the list was last reduced from nothing. */
  rowBase: number;
  /** The list last reduced, to recognise a new one that only lost events at its front. */
  source: EventSeq;
}

export interface ContextUsage {
  used: number;
  estimated: boolean;
}

export type RunPhaseKind =
  | 'prepare'
  | 'thinking'
  | 'reasoning'
  | 'writing'
  | 'tool'
  | 'toolResult'
  | 'compacting'
  | 'queued'
  | 'approval'
  | 'question';

export interface RunPhase {
  kind: RunPhaseKind;
  /** The time of the running turn's start. */
  since: string | number | undefined;
  tool?: string;
  model?: string;
  compact?: CompactionInfo;
}

/** "stopped": the item was in progress when its turn ended. */
export type TodoStatus = 'pending' | 'in_progress' | 'done' | 'stopped';

export interface TodoState {
  todos: Array<{ content: string; status: TodoStatus }>;
  seq: number;
  ts: string | number;
  /** The turn ended with items still in progress. */
  stopped?: boolean;
}
