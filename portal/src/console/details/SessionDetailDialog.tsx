import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { formatLabel, useLabels } from '../../ui/labels';
import { RelativeTime } from '../../ui/common/RelativeTime';
import { sessionStatusLabel } from '../../ui/common/sessionStatusLabel';
import { Dialog } from '../../ui/widgets/Modal';
import { Icon } from '../../ui/widgets/Icon';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { errorMessage } from '../chrome';
import type { SessionEvent } from '../session/records';
import { ActorName } from './ActorName';
import type { SessionStats } from './sessionStats';
import { TurnDetailDialog } from './TurnDetailDialog';
import {
  durationText,
  firstTurnsPage,
  isoOf,
  LOG_LIMIT,
  logKind,
  logTail,
  mergeEarlierTurns,
  rowsFromNode,
  rowsFromStats,
  tooltipText,
  type HeldTurns,
  type NodeTurn,
  type TurnRow,
} from './turnTable';
import './details.css';

/** A tool of the project, as the node lists it. */
export interface ProjectTool {
  name?: string;
  description?: string;
  category?: string;
  riskLevel?: string;
  requiresApproval?: boolean;
}

export interface SessionDetailDialogProps {
  stats: SessionStats;
  events: readonly SessionEvent[];
  client: NodeClient | null;
  projectId: string;
  sessionId: string;
  onClose: () => void;
  onOpenFile?: (path: string) => void;
  tools?: readonly ProjectTool[];
  actorNames?: Readonly<Record<string, string>>;
  selfActorId?: string;
}

const PAGE = 20;

export function SessionDetailDialog(props: SessionDetailDialogProps) {
  const { client, projectId, sessionId, stats, events } = props;
  const labels = useLabels();
  const [held, setHeld] = useState<HeldTurns | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [openTurn, setOpenTurn] = useState<NodeTurn | null>(null);
  // Only the answer of the latest request counts.
  const request = useRef(0);
  const heldRef = useRef(held);
  heldRef.current = held;

  const ask = useCallback(
    async (before?: number) => {
      if (!client) return;
      const id = ++request.current;
      setLoading(true);
      setError(null);
      try {
        const page = await client.getSessionTurns(projectId, sessionId, before === undefined ? { limit: PAGE } : { before, limit: PAGE });
        if (id !== request.current) return;
        setHeld(before === undefined || !heldRef.current ? firstTurnsPage(page) : mergeEarlierTurns(heldRef.current, page));
      } catch (err) {
        if (id === request.current) setError(errorMessage(err));
      } finally {
        if (id === request.current) setLoading(false);
      }
    },
    [client, projectId, sessionId],
  );
  useEffect(() => {
    setHeld(null);
    void ask();
    return () => {
      request.current++;
    };
  }, [ask]);

  const rows: TurnRow[] = useMemo(() => (held ? rowsFromNode(held) : rowsFromStats(stats)), [held, stats]);
  const turnTotal = held ? Math.max(held.total, rows.length) : rows.length;
  const userTotal = held ? held.userTotal : stats.userMessages;
  const moreTurns = !!held && (held.hasMore || held.total > rows.length);
  const tail = logTail(events);
  const tools = props.tools ?? [];

  return (
    <Dialog title={labels.sessionDetails} icon="activity" className="cq-sd-dialog" onClose={props.onClose}>
      <div className="cq-sd-cards">
        <StatCard label={labels.sdTurnsTitle} value={String(turnTotal)} />
        <StatCard label={labels.sdUserMessages} value={String(userTotal)} />
        <StatCard label={labels.sdDuration} value={durationText(rows)} />
      </div>
      <div className="cq-sd-hints cq-muted">
        {!held && !loading && <span data-hint="events">{formatLabel(labels.sdEventHint, { n: events.length }, labels.lang)}</span>}
        {held && held.total > rows.length && <span data-hint="loaded">{formatLabel(labels.sdLoadedTurns, { n: rows.length }, labels.lang)}</span>}
        <span data-hint="session">
          {labels.sdSessionId}: <code>{sessionId}</code>
        </span>
      </div>

      <section className="cq-sd-section">
        <h3 className="cq-sd-title">
          {labels.sdTurnsTitle}
          {moreTurns && <span className="cq-sd-title-note">{formatLabel(labels.sdLoadedTurns, { n: rows.length }, labels.lang)}</span>}
        </h3>
        {loading && rows.length === 0 && <div className="cq-muted">{labels.sdTurnsLoading}</div>}
        {error !== null && (
          <div className="cq-sd-error" role="alert">
            {labels.sdTurnsFailed + ': ' + error}
          </div>
        )}
        {rows.length === 0 && !loading ? (
          <div className="cq-muted cq-sd-empty">{labels.sdEmpty}</div>
        ) : (
          rows.length > 0 && (
            <div className="cq-sd-table-wrap">
              <table className="cq-sd-table" data-source={held ? 'node' : 'events'}>
                <thead>
                  <tr>
                    <th className="cq-sd-num">#</th>
                    <th>{labels.sdTime}</th>
                    <th>{labels.sdActor}</th>
                    <th>{labels.sdMessage}</th>
                    <th>{labels.sdReplyTitle}</th>
                    <th>{labels.sdStatus}</th>
                  </tr>
                </thead>
                <tbody>
                  {rows.map((row) => (
                    <TurnRowView key={row.key} row={row} names={props.actorNames} selfId={props.selfActorId} onOpen={row.turn ? () => setOpenTurn(row.turn!) : undefined} />
                  ))}
                </tbody>
              </table>
            </div>
          )
        )}
        {held?.hasMore && (
          <button type="button" className="cq-link-btn cq-sd-earlier" disabled={loading} onClick={() => void ask(held.earliestSeq)}>
            {loading ? labels.sdTurnsLoading : labels.sdLoadEarlierTurns}
          </button>
        )}
      </section>

      {tools.length > 0 && (
        <details className="cq-sd-section cq-sd-tools">
          <summary className="cq-sd-title">
            {labels.whitelistTools} <span className="cq-sd-count">{tools.length}</span>
          </summary>
          <div className="cq-sd-table-wrap">
            <table className="cq-sd-table">
              <thead>
                <tr>
                  <th>{labels.nsProviderName}</th>
                  <th>{labels.nsCategory}</th>
                  <th>{labels.nsRisk}</th>
                  <th>{labels.nsApproval}</th>
                </tr>
              </thead>
              <tbody>
                {tools.map((tool, i) => (
                  <tr key={(tool.name ?? '') + '\n' + i}>
                    <td>
                      <Tooltip content={tool.description || tool.name || ''} disabled={!tool.description}>
                        <code>{tool.name}</code>
                      </Tooltip>
                    </td>
                    <td>{tool.category ?? ''}</td>
                    <td data-risk={tool.riskLevel ?? ''}>{tool.riskLevel ?? ''}</td>
                    <td>
                      {tool.requiresApproval ? (
                        <span className="cq-sd-approval-yes">{labels.nsYes}</span>
                      ) : (
                        <span className="cq-sd-approval-no">
                          <Icon name="check" size={12} /> {labels.nsNo}
                        </span>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </details>
      )}

      <details className="cq-sd-section cq-sd-log">
        <summary className="cq-sd-title">
          {labels.eventLog} <span className="cq-sd-count">{events.length}</span> <span className="cq-sd-live">{labels.sseLive}</span>
        </summary>
        {events.length > LOG_LIMIT && <div className="cq-muted cq-sd-log-hint">{formatLabel(labels.sdLogTruncated, { n: LOG_LIMIT, total: events.length })}</div>}
        <ol className="cq-sd-log-list">
          {tail.map((e) => (
            <li key={e.seq} data-kind={logKind(e.type)} data-seq={e.seq}>
              <span className="cq-sd-log-seq">{e.seq}</span>
              <span className="cq-sd-log-type">{e.type}</span>
              <code className="cq-sd-log-data">{jsonText(e.data)}</code>
            </li>
          ))}
        </ol>
      </details>

      {openTurn && (
        <TurnDetailDialog
          client={client}
          projectId={projectId}
          sessionId={sessionId}
          turn={openTurn}
          onClose={() => setOpenTurn(null)}
          onOpenFile={props.onOpenFile}
          actorNames={props.actorNames}
          selfActorId={props.selfActorId}
        />
      )}
    </Dialog>
  );
}

function jsonText(data: unknown): string {
  try {
    return JSON.stringify(data ?? null) ?? '';
  } catch {
    return String(data);
  }
}

function StatCard({ label, value }: { label: string; value: string }) {
  return (
    <div className="cq-sd-card">
      <div className="cq-sd-card-value">{value}</div>
      <div className="cq-sd-card-label cq-muted">{label}</div>
    </div>
  );
}

function TurnRowView({ row, names, selfId, onOpen }: { row: TurnRow; names?: Readonly<Record<string, string>>; selfId?: string; onOpen?: () => void }) {
  const labels = useLabels();
  const open = onOpen
    ? {
        onClick: onOpen,
        onKeyDown: (e: React.KeyboardEvent) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            onOpen();
          }
        },
        tabIndex: 0,
        role: 'button',
      }
    : {};
  return (
    <tr className={onOpen ? 'cq-sd-row cq-sd-row-open' : 'cq-sd-row'} data-number={row.number} {...open}>
      <td className="cq-sd-num">{row.number}</td>
      <td className="cq-sd-time">
        <RelativeTime iso={isoOf(row.ts)} />
      </td>
      <td>
        <ActorName actor={row.actor} names={names} selfId={selfId} />
      </td>
      <td className="cq-sd-text">
        <Tooltip content={tooltipText(row.input)} disabled={row.input === ''}>
          <span className="cq-sd-clip">{row.input || '—'}</span>
        </Tooltip>
        {row.supplements > 0 && <span className="cq-sd-badge" data-badge="supplement">{formatLabel(labels.sdSupplement, { n: row.supplements }, labels.lang)}</span>}
        {row.attachments > 0 && (
          <span className="cq-sd-badge" data-badge="attachments">
            <Icon name="paperclip" size={11} />
            {row.attachments}
          </span>
        )}
      </td>
      <td className="cq-sd-text">
        <Tooltip content={tooltipText(row.reply ?? '')} disabled={!row.reply}>
          <span className="cq-sd-clip">{row.reply || '—'}</span>
        </Tooltip>
      </td>
      <td className="cq-sd-status" data-status={row.status}>
        <span className="cq-sd-status-inner">
          <StatusDot status={row.status} />
          {sessionStatusLabel(labels, row.status)}
        </span>
      </td>
    </tr>
  );
}
