import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { useErrorText } from '../../i18n';
import { EntityIcon, RelativeTime, sessionStatusLabel } from '../../ui/common';
import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { NodeUsageDialog } from './NodeUsageDialog';
import {
  applyNotification,
  countChats,
  createReloadScheduler,
  matchesFilter,
  normalizeChatStates,
  sortChats,
  type ChatState,
  type OverviewFilter,
} from './overviewModel';
import './nodeInfo.css';

export interface NodeOverviewProps {
  client: NodeClient;
  projectId?: string;
  projectName?: string;
  /** The project whose usage the usage button shows; the overview's own project otherwise. */
  projectIdForUsage?: string;
  workspaceRoot?: string;
  onOpenSession?: (sessionId: string) => void;
  onOpenSessionInProject?: (projectId: string, sessionId: string) => void;
  onNewSession?: () => void;
  onManageProjects?: () => void;
}

const FILTER_LABEL = { all: 'sessions', running: 'runningCount', waiting: 'waitingCount', error: 'errors', completed: 'homeCompleted' } as const;
const FILTER_ICON = { all: 'chat', running: 'play', waiting: 'question', error: 'info', completed: 'check' } as const;
const FILTERS = Object.keys(FILTER_LABEL) as OverviewFilter[];

/** The last segment of a folder path, trailing separators removed. */
const folderName = (path: string) => path.replace(/[\\/]+$/, '').split(/[\\/]/).pop() || path;

/** The chats of every project on the node with their states, kept current by the node's notifications. */
export const NodeOverview = memo(function NodeOverview(props: NodeOverviewProps) {
  const { client, projectId, projectName } = props;
  const labels = useLabels();
  const errorText = useErrorText();
  const [chats, setChats] = useState<ChatState[]>([]);
  // Notifications apply to the latest list, which may be newer than the last render.
  const chatsRef = useRef<ChatState[]>([]);
  const show = useCallback((list: ChatState[]) => {
    chatsRef.current = list;
    setChats(list);
  }, []);
  const [error, setError] = useState('');
  const [filter, setFilter] = useState<OverviewFilter>('all');
  const [usageOpen, setUsageOpen] = useState(false);
  const live = useRef(true);
  const scope = useRef({ projectId, projectName });
  scope.current = { projectId, projectName };

  const reload = useCallback(() => {
    Promise.resolve()
      .then(() => client.listSessionStates())
      .then(
        (list) => {
          if (!live.current) return;
          show(normalizeChatStates(list));
          setError('');
        },
        (err: unknown) => live.current && setError(errorText(err)),
      );
  }, [client, errorText, show]);

  useEffect(() => {
    live.current = true;
    reload();
    const scheduler = createReloadScheduler(reload);
    const unsubscribe =
      typeof client.subscribeNotify === 'function'
        ? client.subscribeNotify((n) => {
            const effect = applyNotification(chatsRef.current, n, scope.current);
            if (effect.list !== chatsRef.current) show(effect.list);
            if (effect.reload) scheduler.request();
          })
        : () => {};
    const onVisible = () => {
      if (document.visibilityState === 'visible') reload();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      live.current = false;
      unsubscribe();
      scheduler.cancel();
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [client, reload, show]);

  const counts = useMemo(() => countChats(chats), [chats]);
  const rows = useMemo(() => sortChats(chats).filter((c) => matchesFilter(c.status, filter)), [chats, filter]);

  const open = (c: ChatState) => {
    if (c.projectId === projectId || !props.onOpenSessionInProject) props.onOpenSession?.(c.sessionId);
    else props.onOpenSessionInProject(c.projectId, c.sessionId);
  };

  return (
    <div className="cq-ni-overview" data-testid="node-overview">
      <div className="cq-ni-overview-head">
        <h3 className="cq-ni-title">{labels.homeAllProjects}</h3>
        <span className="cq-ni-grow" />
        <ConsoleButton size="sm" variant="ghost" title={labels.usageView} onClick={() => setUsageOpen(true)} data-action="overview-usage">
          <Icon name="activity" size={13} /> {labels.tokens}
        </ConsoleButton>
        <ConsoleButton size="sm" variant="ghost" title={labels.refreshFiles} aria-label={labels.refreshFiles} onClick={reload} data-action="overview-refresh">
          <Icon name="refresh" size={14} />
        </ConsoleButton>
      </div>
      <div className="cq-ni-overview-sub">
        {props.onManageProjects && (
          <button type="button" className="cq-ni-link" onClick={props.onManageProjects}>
            <EntityIcon kind="project" /> {projectName || projectId}
          </button>
        )}
        <span className="cq-muted" title={props.workspaceRoot || undefined}>
          {props.workspaceRoot ? folderName(props.workspaceRoot) : '—'}
        </span>
      </div>
      <div className="cq-ni-filters" role="group">
        {FILTERS.filter((f) => f === 'all' || counts[f] > 0).map((f) => (
          <button
            key={f}
            type="button"
            className={'cq-ni-filter' + (f === filter ? ' cq-ni-filter-on' : '')}
            aria-pressed={f === filter}
            data-filter={f}
            data-count={counts[f]}
            onClick={() => setFilter(f)}
          >
            {f === 'running' ? <StatusDot status="running" /> : <Icon name={FILTER_ICON[f]} size={13} />}
            <b>{counts[f]}</b>
            <span>{labels[FILTER_LABEL[f]]}</span>
          </button>
        ))}
      </div>
      {error && (
        <div className="cq-err-text" role="alert">
          {error}
        </div>
      )}
      <div className="cq-ni-overview-bar">
        <span className="cq-ni-h">{labels.homeRecent}</span>
        {filter !== 'all' && (
          <span className="cq-ni-chip" data-testid="overview-chip">
            {labels[FILTER_LABEL[filter]]}
            <button type="button" aria-label={labels.close} onClick={() => setFilter('all')}>
              ×
            </button>
          </span>
        )}
        <span className="cq-ni-grow" />
        {props.onNewSession && (
          <ConsoleButton size="sm" onClick={props.onNewSession}>
            <Icon name="plus" size={13} /> {labels.newSession}
          </ConsoleButton>
        )}
      </div>
      <div className="cq-table-wrap">
        <table className="cq-table cq-table-sm cq-ni-chats">
          <thead>
            <tr>
              <th>{labels.homeColProject}</th>
              <th>{labels.homeColTask}</th>
              <th>{labels.homeColLast}</th>
              <th style={{ width: 110 }}>{labels.homeColDoneAt}</th>
              <th>{labels.homeColStatus}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((c) => (
              <tr key={c.projectId + '\n' + c.sessionId} className="cq-clickable" data-session-id={c.sessionId} data-status={c.status} onClick={() => open(c)}>
                <td>{c.projectName || c.projectId}</td>
                <td>
                  {/* The row opens the chat on a click; its name is the same action for the keyboard. */}
                  <button
                    type="button"
                    className="cq-row-open"
                    onClick={(e) => {
                      e.stopPropagation();
                      open(c);
                    }}
                  >
                    {c.name || labels.untitledSession}
                  </button>
                </td>
                <td className="cq-ni-last" title={c.lastUserMessage || undefined}>
                  {c.lastUserMessage || '—'}
                </td>
                <td>{c.lastCompletedAt ? <RelativeTime iso={c.lastCompletedAt} /> : '—'}</td>
                <td className="cq-ni-status">
                  <StatusDot status={c.status} /> {sessionStatusLabel(labels, c.status)}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        {rows.length === 0 && <div className="cq-muted cq-ni-empty">{filter === 'all' ? labels.homeEmpty : labels.homeFilterEmpty}</div>}
      </div>
      {usageOpen && <NodeUsageDialog client={client} projectId={props.projectIdForUsage || projectId} onClose={() => setUsageOpen(false)} />}
    </div>
  );
});
