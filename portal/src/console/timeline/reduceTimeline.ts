// Reduces a chat's events to the rows of its timeline, incrementally: when the list only grew at its end
// (or also lost events at its front, as the capped live list does), only the new events are reduced and
// the rows they do not touch keep their identity, so memoised row views do not render again.

import type { EventSeq } from '../session/eventLog';
import { sessionAttachmentsOf, textOf, type SessionEvent } from '../session/records';
import { compactionInfoOf } from './compaction';
import { emptyRowList, rowsOf, RowListBuilder, type RowList } from './rowList';
import { ToolIndex } from './toolIndex';
import type { AssistantItem, NoticeItem, TimelineItem, TimelineState, ToolItem, ToolStatus, UserItem } from './types';

const FINAL_TOOL_STATUSES: ReadonlySet<string> = new Set(['ok', 'error', 'denied', 'interrupted']);

const seqOf = (e: SessionEvent | undefined) => (e ? Number(e.seq) || 0 : 0);
const dataOf = (e: SessionEvent): Record<string, unknown> =>
  e.data && typeof e.data === 'object' ? (e.data as Record<string, unknown>) : {};
const present = (v: unknown) => v !== undefined && v !== null;

function timeMs(ts: unknown): number {
  if (typeof ts === 'number') return Number.isFinite(ts) ? ts : Number.NaN;
  return typeof ts === 'string' ? Date.parse(ts) : Number.NaN;
}

/**
 * A finished tool's status. A status this console does not know (such as "timeout") is a failure, never a
 * success; only a missing one counts as "ok".
 */
export function finishedToolStatus(status: unknown): ToolStatus {
  const s = textOf(status);
  if (s === '') return 'ok';
  return FINAL_TOOL_STATUSES.has(s) ? (s as ToolStatus) : 'error';
}

/** Index of the event with this `seq` in an ascending list, or -1. */
function indexOfSeq(events: EventSeq, seq: number): number {
  let lo = 0;
  let hi = events.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const s = seqOf(events.at(mid));
    if (s === seq) return mid;
    if (s < seq) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

/**
 * Where reducing can continue from the previous result: the position of the first new event, and how many
 * events were lost at the front. Null when the list changed otherwise (earlier pages put in front, events
 * inserted, another chat): everything is reduced again.
 */
function continuation(prev: TimelineState | null | undefined, events: EventSeq): { from: number; dropped: number } | null {
  if (!prev || prev.count <= 0 || prev.count > prev.source.length) return null;
  if (prev.count <= events.length && seqOf(events.at(prev.count - 1)) === prev.lastSeq && seqOf(events.at(0)) === prev.firstSeq) {
    return { from: prev.count, dropped: 0 };
  }
  if (events.length === 0 || seqOf(events.at(0)) <= prev.firstSeq) return null;
  const last = indexOfSeq(events, prev.lastSeq);
  if (last < 0) return null;
  const dropped = prev.count - (last + 1);
  // The held part must be exactly the old list without its first `dropped` events.
  if (dropped <= 0 || seqOf(prev.source.at(dropped)) !== seqOf(events.at(0))) return null;
  return { from: last + 1, dropped };
}

/**
 * A user row with the event's usable attachments, if any. Most turns have none: those get no list (not even
 * an empty one to throw away) and no property.
 */
function withAttachments(row: UserItem, value: unknown): UserItem {
  if (!Array.isArray(value) || value.length === 0) return row;
  const attachments = sessionAttachmentsOf(value);
  if (attachments.length > 0) row.attachments = attachments;
  return row;
}

/** The non-empty paths of a turn's produced files, in one list (not a mapped list and then a filtered one). */
function producedFilesOf(value: unknown): string[] {
  const out: string[] = [];
  if (!Array.isArray(value)) return out;
  for (const entry of value) {
    const path = textOf(entry);
    if (path !== '') out.push(path);
  }
  return out;
}

/**
 * Text pieces joined into one string, in a list that is used again after each join: only the joined texts
 * stay, not one list (grown step by step) per reply.
 */
class Pieces {
  private readonly list: string[] = [];
  count = 0;

  add(piece: string): void {
    if (this.count < this.list.length) this.list[this.count] = piece;
    else this.list.push(piece);
    this.count++;
  }

  /** The pieces added since the last take, joined; the list is empty again. */
  take(): string {
    const list = this.list;
    const n = this.count;
    this.count = 0;
    if (n < list.length) {
      // The tail holds an earlier, longer reply's pieces: blanked, unless the list has grown far beyond what
      // replies now need, when it is cut (a join reads the whole list).
      if (list.length > 2 * n + 64) list.length = n;
      else list.fill('', n);
    }
    return list.join('');
  }
}

class Reduction {
  readonly items: RowListBuilder<TimelineItem>;
  curIdx: number;
  turnStartMs: number;
  rowBase: number;
  /**
   * Rows this call may change in place: those it appended (every index from `firstNew` on) and those it
   * copied. No set of all rows: reducing a long chat from nothing would put every row in it, and a set
   * that large costs the collector more than the reduction itself.
   */
  private firstNew: number;
  private readonly copied = new Set<TimelineItem>();
  /**
   * The text deltas of the reply being streamed, joined once when its row is read or the call ends. Adding
   * each delta to the row's text would leave a rope of one small piece per delta, which a long chat keeps
   * alive by the hundred thousand and the collector walks again and again. The two buffers serve every
   * reply of the call in turn, so a long chat rebuilt from nothing does not grow a new list per reply.
   */
  private openRow: AssistantItem | null = null;
  private readonly text = new Pieces();
  private readonly reasoning = new Pieces();

  constructor(
    rows: RowList<TimelineItem>,
    readonly toolIdx: ToolIndex,
    curIdx: number,
    turnStartMs: number,
    rowBase: number,
  ) {
    this.items = new RowListBuilder(rows);
    this.firstNew = rows.length;
    this.curIdx = curIdx;
    this.turnStartMs = turnStartMs;
    this.rowBase = rowBase;
  }

  private append(item: TimelineItem): number {
    return this.items.push(item);
  }

  /**
   * The index of the tool row of `reqId`, or -1 (also when its row left the list at the front). An entry
   * counts only when the row it points at is that tool's: an index shared with another chain of results
   * may hold positions of rows this chain does not have.
   */
  private toolIndex(reqId: string): number {
    const absolute = this.toolIdx.get(reqId);
    if (absolute === undefined) return -1;
    const row = this.items.at(absolute - this.rowBase);
    return row && row.kind === 'tool' && row.reqId === reqId ? absolute - this.rowBase : -1;
  }

  /** The row at `index`, copied once per call before its first change. */
  private writable<T extends TimelineItem>(index: number): T {
    const row = this.items.at(index)!;
    if (index >= this.firstNew || this.copied.has(row)) return row as T;
    const copy = { ...row } as TimelineItem;
    this.copied.add(copy);
    this.items.set(index, copy);
    return copy as T;
  }

  /** Makes `row` the reply whose deltas are gathered, putting the previous one's into its text first. */
  private openFor(row: AssistantItem): void {
    if (this.openRow === row) return;
    this.joinDeltas();
    this.openRow = row;
  }

  /** Puts the waiting deltas into their row's text; at the end of a call every row's text is whole. */
  joinDeltas(): void {
    const row = this.openRow;
    if (!row) return;
    this.openRow = null;
    if (this.text.count > 0) row.text += this.text.take();
    // A reasoning delta, even an empty one, gives the row its reasoning.
    if (this.reasoning.count > 0) row.reasoning = (row.reasoning ?? '') + this.reasoning.take();
  }

  private reply(e: SessionEvent): AssistantItem {
    const cur = this.curIdx >= 0 ? this.items.at(this.curIdx) : undefined;
    if (cur && cur.kind === 'assistant' && cur.streaming) return this.writable<AssistantItem>(this.curIdx);
    const row: AssistantItem = { kind: 'assistant', id: seqOf(e), ts: e.ts, text: '', streaming: true };
    this.curIdx = this.append(row);
    return row;
  }

  private tool(e: SessionEvent, data: Record<string, unknown>): ToolItem | null {
    const reqId = textOf(data.reqId);
    if (reqId === '') return null;
    const index = this.toolIndex(reqId);
    if (index >= 0) return this.writable<ToolItem>(index);
    const row: ToolItem = { kind: 'tool', id: seqOf(e), ts: e.ts, reqId, name: textOf(data.name), status: 'proposed' };
    if (data.arguments !== undefined) row.args = data.arguments;
    this.toolIdx.set(reqId, this.append(row) + this.rowBase);
    return row;
  }

  /**
   * The turn ended (stopped, failed or done): its tools that were still waiting for approval or running
   * did not finish, and their rows say so instead of waiting on forever.
   */
  private endOpenTools(): void {
    for (let i = this.items.length - 1; i >= 0; i--) {
      const row = this.items.at(i)!;
      if (row.kind === 'user' && !row.steering) break;
      if (row.kind === 'tool' && (row.status === 'proposed' || row.status === 'running')) this.writable<ToolItem>(i).status = 'interrupted';
    }
  }

  private notice(e: SessionEvent, fields: Omit<NoticeItem, 'kind' | 'id' | 'ts'>): void {
    this.append({ kind: 'notice', id: seqOf(e), ts: e.ts, ...fields });
  }

  apply(e: SessionEvent): void {
    const data = dataOf(e);
    switch (e.type) {
      case 'turn_start': {
        this.append(withAttachments({ kind: 'user', id: seqOf(e), ts: e.ts, text: textOf(data.input) }, data.attachments));
        this.curIdx = -1;
        const ms = timeMs(e.ts);
        this.turnStartMs = Number.isFinite(ms) ? ms : 0;
        break;
      }
      case 'queue_steering': {
        this.append(withAttachments({ kind: 'user', id: seqOf(e), ts: e.ts, text: textOf(data.text), steering: true }, data.attachments));
        break;
      }
      case 'reasoning_delta':
        this.openFor(this.reply(e));
        this.reasoning.add(textOf(data.text));
        break;
      case 'assistant_delta':
        this.openFor(this.reply(e));
        this.text.add(textOf(data.text));
        break;
      case 'assistant_message': {
        const row = this.reply(e);
        this.joinDeltas();
        const text = textOf(data.text);
        if (text !== '') row.text = text;
        if (present(data.reasoning)) row.reasoning = textOf(data.reasoning);
        if (data.usage && typeof data.usage === 'object') row.usage = data.usage as Record<string, unknown>;
        row.streaming = false;
        this.curIdx = -1;
        break;
      }
      case 'tool_proposed':
        this.tool(e, data);
        break;
      case 'permission_required': {
        const row = this.tool(e, data);
        if (!row) break;
        row.approvalRequired = true;
        if (present(data.reason)) row.reason = textOf(data.reason);
        if (!present(row.args) && present(data.arguments)) row.args = data.arguments;
        if (row.name === '') row.name = textOf(data.name);
        break;
      }
      case 'tool_started': {
        const row = this.tool(e, data);
        if (row) row.status = 'running';
        break;
      }
      case 'tool_finished': {
        const row = this.tool(e, data);
        if (!row) break;
        row.status = finishedToolStatus(data.status);
        if (present(data.result_preview)) row.resultPreview = textOf(data.result_preview);
        if (typeof data.duration === 'number' && Number.isFinite(data.duration)) row.durationMs = data.duration;
        if (!row.reason) {
          if (present(data.reason)) row.reason = textOf(data.reason);
          // An unknown status shown as an error keeps its own word, so the user sees what happened.
          else if (row.status === 'error' && textOf(data.status) !== 'error') row.reason = textOf(data.status);
        }
        break;
      }
      case 'plan_proposed':
        this.append({ kind: 'plan', id: seqOf(e), ts: e.ts, plan: data.plan });
        break;
      case 'compacting':
      case 'compacted': {
        const compact = compactionInfoOf(e.type, data);
        this.notice(e, { level: 'info', code: e.type, ...(compact ? { compact } : {}) });
        break;
      }
      case 'interrupted':
        this.endOpenTools();
        this.notice(e, { level: 'warn', code: 'interrupted' });
        break;
      case 'llm_retry': {
        const attempt = present(data.attempt) ? textOf(data.attempt) : '1';
        const max = present(data.max) ? textOf(data.max) : '1';
        this.notice(e, { level: 'warn', code: 'llm_retry', detail: `${attempt}/${max} · ${textOf(data.reason)}`.trim() });
        break;
      }
      case 'error':
        this.notice(e, { level: 'error', code: 'error', detail: textOf(present(data.error) ? data.error : data.message) });
        break;
      case 'turn_end': {
        this.endOpenTools();
        const cur = this.curIdx >= 0 ? this.items.at(this.curIdx) : undefined;
        if (cur && cur.kind === 'assistant' && cur.streaming) this.writable<AssistantItem>(this.curIdx).streaming = false;
        this.curIdx = -1;
        const producedFiles = producedFilesOf(data.produced_files);
        const status = textOf(data.status);
        const row: TimelineItem = { kind: 'turnEnd', id: seqOf(e), ts: e.ts, status: status === '' ? 'completed' : status, producedFiles };
        if (typeof data.iterations === 'number') row.iterations = data.iterations;
        const end = timeMs(e.ts);
        if (this.turnStartMs > 0 && Number.isFinite(end)) row.durationMs = Math.max(0, end - this.turnStartMs);
        this.append(row);
        this.turnStartMs = 0;
        break;
      }
      default:
        break;
    }
  }

  /** Drops the leading rows whose events are no longer held; the reply still streaming stays whole. */
  dropBefore(firstSeq: number): void {
    const limit = this.curIdx >= 0 ? this.curIdx : this.items.length;
    let k = 0;
    while (k < limit && this.items.at(k)!.id < firstSeq) k++;
    if (k === 0) return;
    this.items.dropFront(k);
    this.firstNew = Math.max(0, this.firstNew - k);
    if (this.curIdx >= 0) this.curIdx -= k;
    this.rowBase += k;
  }
}

/** Which result may add to each tool index in place: the one that continued it last. */
const toolIndexOwner = new WeakMap<ToolIndex, object>();

function takeToolIndex(prev: TimelineState): ToolIndex {
  return toolIndexOwner.get(prev.toolIdx) === prev ? prev.toolIdx : prev.toolIdx.fork();
}

export function reduceTimeline(prev: TimelineState | null | undefined, events: EventSeq): TimelineState {
  const go = continuation(prev, events);
  const r =
    go && prev
      ? new Reduction(prev.rows, takeToolIndex(prev), prev.curIdx, prev.turnStartMs, prev.rowBase)
      : new Reduction(emptyRowList(), new ToolIndex(), -1, 0, 0);
  if (go && go.dropped > 0) r.dropBefore(seqOf(events.at(0)));
  for (let i = go ? go.from : 0; i < events.length; i++) r.apply(events.at(i)!);
  r.joinDeltas();
  const rows = r.items.build();
  let flat: TimelineItem[] | null = null;
  const state: TimelineState = {
    rows,
    // Made on first use: continuing a reduction never needs the flat list.
    get items() {
      return (flat ??= rowsOf(rows));
    },
    count: events.length,
    lastSeq: seqOf(events.at(events.length - 1)),
    firstSeq: seqOf(events.at(0)),
    curIdx: r.curIdx,
    turnStartMs: r.turnStartMs,
    toolIdx: r.toolIdx,
    rowBase: r.rowBase,
    source: events,
  };
  toolIndexOwner.set(r.toolIdx, state);
  return state;
}
