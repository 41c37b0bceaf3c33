import { memo, useMemo } from 'react';
import { useLabels } from '../../../ui/labels';
import type { NodeClient } from '../../../lib/node';
import { ROW_CHUNK, rowAt, type RowList } from '../../timeline/rowList';
import type { TimelineItem } from '../../timeline/types';
import { AssistantRow } from './AssistantRow';
import { NoticeRow } from './NoticeRow';
import { PlanRow } from './PlanRow';
import { RowContext, type TimelineRowContext } from './rowContext';
import { ToolRow } from './ToolRow';
import { TurnEndRow } from './TurnEndRow';
import { UserRow } from './UserRow';
import './timeline.css';

export interface TimelineListProps {
  /** The rows, as the reduction keeps them (in chunks) or as one list. */
  items: RowList<TimelineItem> | readonly TimelineItem[];
  onOpenFile?: (path: string) => void;
  onShowBalance?: (amount: number | null) => void;
  onRetry?: () => void;
  retryNoticeId?: number | null;
  retryBusy?: boolean;
  client?: NodeClient | null;
  projectId?: string | null;
  sessionId?: string | null;
  /** Leave out the running turn's replies, tools and plans (the run status bar stands for them). */
  hideRunningDetail?: boolean;
}

/** What decides how each row of a chunk looks besides the row itself. */
interface RowFlags {
  /** Replies, tools and plans with a larger id are not drawn. */
  hideAfterId: number;
  primaryId: number;
  retryNoticeId: number;
  retryBusy: boolean;
}

const asRowList = (items: TimelineListProps['items']): RowList<TimelineItem> => {
  if (!Array.isArray(items)) return items as RowList<TimelineItem>;
  const chunks: TimelineItem[][] = [];
  for (let i = 0; i < items.length; i += ROW_CHUNK) chunks.push(items.slice(i, i + ROW_CHUNK));
  return { chunks, start: 0, length: items.length, dropped: 0 };
};

function lastId(rows: RowList<TimelineItem>, test: (row: TimelineItem) => boolean): number {
  for (let i = rows.length - 1; i >= 0; i--) {
    const row = rowAt(rows, i)!;
    if (test(row)) return row.id;
  }
  return -1;
}

function Row({ item, flags }: { item: TimelineItem; flags: RowFlags }) {
  switch (item.kind) {
    case 'user':
      return <UserRow item={item} />;
    case 'assistant':
      return item.id > flags.hideAfterId ? null : <AssistantRow item={item} primary={item.id === flags.primaryId} />;
    case 'tool':
      return item.id > flags.hideAfterId ? null : <ToolRow item={item} />;
    case 'plan':
      return item.id > flags.hideAfterId ? null : <PlanRow item={item} />;
    case 'notice': {
      const retryable = item.id === flags.retryNoticeId;
      return <NoticeRow item={item} retryable={retryable} retryBusy={retryable && flags.retryBusy} />;
    }
    case 'turnEnd':
      return <TurnEndRow item={item} />;
  }
}

/** One chunk of rows: a chunk the last batch did not touch is not drawn again. */
const RowChunk = memo(function RowChunk({ rows, from, flags }: { rows: readonly TimelineItem[]; from: number; flags: RowFlags }) {
  const out = [];
  for (let i = from; i < rows.length; i++) out.push(<Row key={rows[i]!.id} item={rows[i]!} flags={flags} />);
  return <>{out}</>;
}, (a, b) => a.rows === b.rows && a.from === b.from && sameFlagsFor(a.rows, a.flags, b.flags));

/** Whether the flags that changed concern any row of this chunk. */
function sameFlagsFor(rows: readonly TimelineItem[], a: RowFlags, b: RowFlags): boolean {
  if (a === b) return true;
  const first = rows[0]?.id ?? 0;
  const last = rows[rows.length - 1]?.id ?? 0;
  const within = (id: number) => id >= first && id <= last;
  if (a.hideAfterId !== b.hideAfterId && (last > Math.min(a.hideAfterId, b.hideAfterId))) return false;
  if (a.primaryId !== b.primaryId && (within(a.primaryId) || within(b.primaryId))) return false;
  if ((a.retryNoticeId !== b.retryNoticeId || a.retryBusy !== b.retryBusy) && (within(a.retryNoticeId) || within(b.retryNoticeId))) return false;
  return true;
}

/**
 * Chunks drawn together under one memoised group, so that a batch compares a few groups and the chunks of
 * the one it touched instead of every chunk of a long chat. A group is fixed by its chunks' positions in
 * the list's life, so that a front that moves on (the capped live list) leaves every chunk in its group.
 */
const GROUP_CHUNKS = 16;

interface ChunkGroupProps {
  chunks: ReadonlyArray<readonly TimelineItem[]>;
  /** Rows of the group's first chunk no longer held (only the list's first group has any). */
  start: number;
  flags: RowFlags;
}

function chunkGroups(rows: RowList<TimelineItem>): Array<{ key: number; chunks: ReadonlyArray<readonly TimelineItem[]>; start: number }> {
  const out = [];
  for (let c = 0; c < rows.chunks.length; ) {
    const key = Math.floor((rows.dropped + c) / GROUP_CHUNKS);
    const end = (key + 1) * GROUP_CHUNKS - rows.dropped;
    out.push({ key, chunks: rows.chunks.slice(c, end), start: c === 0 ? rows.start : 0 });
    c = end;
  }
  return out;
}

const ChunkGroup = memo(
  function ChunkGroup({ chunks, start, flags }: ChunkGroupProps) {
    return (
      <>
        {chunks.map((chunk, c) => (
          <RowChunk key={chunk[0]!.id} rows={chunk} from={c === 0 ? start : 0} flags={flags} />
        ))}
      </>
    );
  },
  (a, b) =>
    a.start === b.start &&
    a.chunks.length === b.chunks.length &&
    a.chunks.every((chunk, i) => chunk === b.chunks[i] && sameFlagsFor(chunk, a.flags, b.flags)),
);

export const TimelineList = memo(function TimelineList(props: TimelineListProps) {
  const labels = useLabels();
  const rows = useMemo(() => asRowList(props.items), [props.items]);
  const { client = null, projectId = null, sessionId = null, onOpenFile, onShowBalance, onRetry } = props;
  const context = useMemo<TimelineRowContext>(
    () => ({ client, projectId, sessionId, onOpenFile, onShowBalance, onRetry }),
    [client, projectId, sessionId, onOpenFile, onShowBalance, onRetry],
  );
  const hideAfterId = props.hideRunningDetail ? lastId(rows, (r) => r.kind === 'user' && !r.steering) : Number.POSITIVE_INFINITY;
  const primaryId = lastId(rows, (r) => r.kind === 'assistant');
  const retryNoticeId = props.retryNoticeId ?? -1;
  const retryBusy = props.retryBusy === true;
  const flags = useMemo<RowFlags>(
    () => ({ hideAfterId: hideAfterId < 0 ? Number.POSITIVE_INFINITY : hideAfterId, primaryId, retryNoticeId, retryBusy }),
    [hideAfterId, primaryId, retryNoticeId, retryBusy],
  );

  if (rows.length === 0) return <div className="cq-timeline-empty">{labels.emptyChat}</div>;
  return (
    <RowContext.Provider value={context}>
      <div className="cq-timeline">
        {chunkGroups(rows).map((group) => (
          <ChunkGroup key={group.key} chunks={group.chunks} start={group.start} flags={flags} />
        ))}
      </div>
    </RowContext.Provider>
  );
});
