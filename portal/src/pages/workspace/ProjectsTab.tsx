// The workspaces tab: the workspaces across the user's devices, a page at a time as the Hub gathers them,
// with a filter, pinned workspaces first, and a dialog with a workspace's recent chats. It loads while it
// is the shown tab, and again whenever the host raises `refreshKey`.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { Fleet, HubProject } from '../../lib/hub/types';
import { listHubProjects } from '../../lib/hub/workApi';
import { EntityIcon } from '../../ui/common/EntityIcon';
import { RelativeTime } from '../../ui/common/RelativeTime';
import { Button } from '../../ui/widgets/Button';
import { cx } from '../../ui/widgets/cx';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { Icon } from '../../ui/widgets/Icon';
import { PageSkeleton } from '../../ui/widgets/PageSkeleton';
import { PinButton } from '../../ui/widgets/PinButton';
import { Select } from '../../ui/widgets/Select';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { useLatestGuard } from '../common';
import { lastFilledPage, pageCount, pageRange, pinnedFirst } from './pager';
import { ProjectChatsDialog } from './ProjectChatsDialog';
import { ChatBadges, lastActivityOf, openProject, projectPinKey, projectRowKey } from './projectParts';
import { SearchBox } from './SearchBox';
import { useSearchDebounce } from './useTaskLoader';
import { useWorkspacePins } from './workspacePins';
import '../devices/devices.css';
import './lists.css';

export interface ProjectsTabProps {
  active: boolean;
  refreshKey?: number;
  /** The account's groups as shown: a workspace's group name is taken from here when its group is one of them. */
  fleets?: readonly Fleet[];
}

export const PROJECT_PAGE_SIZES = [10, 20, 50, 100] as const;
const DEFAULT_PAGE_SIZE = 100;
// The path cell runs right to left so that a long path loses its beginning; the marks keep the path's own
// characters (its leading "/") in their order.
const LTR_MARK = '\u200e';

export function ProjectsTab({ active, refreshKey = 0, fleets = [] }: ProjectsTabProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const { isPinned, togglePin } = useWorkspacePins();
  const [rows, setRows] = useState<HubProject[]>([]);
  const [total, setTotal] = useState(0);
  const [size, setSize] = useState(DEFAULT_PAGE_SIZE);
  const [page, setPage] = useState(0);
  const [typed, setTyped] = useState('');
  const [filter, setFilter] = useState('');
  const [firstLoad, setFirstLoad] = useState(true);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [chosen, setChosen] = useState<HubProject | null>(null);
  const errorTextRef = useRef(errorText);
  errorTextRef.current = errorText;

  const load = useCallback(
    async (pageIndex: number, pageSize: number, q: string) => {
      const token = getHubToken();
      if (!token) return;
      const ticket = guard.next();
      setLoading(true);
      setError('');
      try {
        const answer = await listHubProjects(getHubBaseUrl(), token, { limit: pageSize, offset: pageIndex * pageSize, q });
        if (!guard.isLatest(ticket)) return;
        const items = answer.items ?? [];
        const count = answer.total ?? 0;
        const last = lastFilledPage(count, pageSize);
        if (items.length === 0 && pageIndex > 0 && count > 0 && last < pageIndex) {
          // Workspaces went away under this page: the change of page loads the last one that has any.
          setPage(last);
          return;
        }
        setRows(items);
        setTotal(count);
        setChosen((open) => (open ? (items.find((p) => projectRowKey(p) === projectRowKey(open)) ?? null) : null));
      } catch (e) {
        if (guard.isLatest(ticket)) setError(errorTextRef.current(e));
      } finally {
        if (guard.isLatest(ticket)) {
          setFirstLoad(false);
          setLoading(false);
        }
      }
    },
    [guard],
  );

  useEffect(() => {
    if (active) void load(page, size, filter);
  }, [active, page, size, filter, refreshKey, load]);

  useSearchDebounce(typed, (q) => {
    setFilter(q);
    setPage(0);
  });

  const reload = () => void load(page, size, filter);
  const shown = useMemo(() => pinnedFirst(rows, (p) => isPinned('projects', projectPinKey(p))), [rows, isPinned]);
  const pages = pageCount(total, size);
  const { from, to } = pageRange(total, page, size);
  const onPinError = (e: unknown) => setError(errorText(e));

  if (firstLoad) return <PageSkeleton />;
  return (
    <div className="ws-projects">
      <div className="ws-list-bar ws-projects-toolbar">
        <span className="muted ws-projects-summary">{t('wsProjects.summary', { total, from, to })}</span>
        <SearchBox
          value={typed}
          onChange={setTyped}
          placeholder={t('ws.filterProjectsPlaceholder')}
          label={t('ws.filterProjects')}
          clearLabel={t('ws.clearFilter')}
        />
        <Button size="small" className="ws-projects-refresh" disabled={loading} onClick={reload} aria-label={t('common.refresh')}>
          <Icon name="refresh" size={14} />
          <span className="ws-projects-refresh-text">{t('common.refresh')}</span>
        </Button>
      </div>
      {error !== '' && <ErrorState onRetry={reload}>{error}</ErrorState>}
      {shown.length === 0 ? (
        <EmptyState>{t(filter !== '' ? 'ws.searchNoResult' : 'wsProjects.empty')}</EmptyState>
      ) : (
        <div className="ws-projects-list" role="table">
          <div className="ws-projects-row ws-projects-head" role="row">
            <span role="columnheader">{t('wsProjects.thProject')}</span>
            <span role="columnheader">{t('wsProjects.thNode')}</span>
            <span role="columnheader">{t('wsProjects.thWorkspace')}</span>
            <span role="columnheader">{t('wsProjects.thTasks')}</span>
            <span role="columnheader">{t('wsProjects.thLastRun')}</span>
            <span role="columnheader">
              <span className="vy-sr-only">{t('wsProjects.thActions')}</span>
            </span>
          </div>
          {shown.map((p) => {
            const key = projectPinKey(p);
            const pinned = isPinned('projects', key);
            const last = lastActivityOf(p);
            return (
              <div key={projectRowKey(p)} role="row" className={cx('ws-projects-row', pinned && 'ws-pinned')} data-project={p.projectId}>
                <span role="cell" className="ws-projects-name">
                  <span className={cx('ws-dot', !p.online && 'off')} aria-hidden="true" />
                  <EntityIcon kind="project" />
                  <span className="ws-ellipsis">{p.name}</span>
                </span>
                <span role="cell" className="ws-projects-node">
                  <Tooltip content={fleets.find((f) => f.id === p.fleetId)?.name ?? p.fleetName}>
                    <span className="ws-ellipsis">
                      <EntityIcon kind="node" /> {p.nodeLabel}
                    </span>
                  </Tooltip>
                </span>
                <span role="cell" className="ws-projects-path">
                  {p.workspaceRoot ? (
                    <Tooltip content={p.workspaceRoot}>
                      <code className="ws-projects-path-text">{LTR_MARK + p.workspaceRoot + LTR_MARK}</code>
                    </Tooltip>
                  ) : (
                    '-'
                  )}
                </span>
                <span role="cell" className="ws-projects-tasks">
                  <ChatBadges project={p} />
                </span>
                <span role="cell" className="ws-projects-time muted">
                  {last ? <RelativeTime iso={last} /> : '-'}
                </span>
                <span role="cell" className="ws-projects-actions">
                  <PinButton pinned={pinned} onToggle={() => togglePin('projects', key)} onError={onPinError} />
                  <Button size="small" onClick={() => setChosen(p)}>
                    <Icon name="chat" size={13} />
                    {t('wsProjects.detail')}
                  </Button>
                  <Button size="small" variant="primary" onClick={() => openProject(p)}>
                    {t('wsProjects.open')}
                    <Icon name="play" size={12} />
                  </Button>
                </span>
              </div>
            );
          })}
        </div>
      )}
      {total > 0 && (
        <div className="ws-pager">
          <span className="muted">{t('wsProjects.pageSize')}</span>
          <Select<number>
            size="sm"
            value={size}
            options={PROJECT_PAGE_SIZES.map((n) => ({ value: n, label: String(n) }))}
            onChange={(n) => {
              setPage(0);
              setSize(n);
            }}
            className="ws-page-size"
          />
          <span className="ws-task-gap" />
          <span className="muted">{t('wsProjects.pageInfo', { page: page + 1, pages })}</span>
          <Button size="small" disabled={loading || page <= 0} onClick={() => setPage((n) => Math.max(0, n - 1))}>
            <Icon name="chevronRight" size={14} className="ws-flip" />
            {t('wsProjects.prev')}
          </Button>
          <Button size="small" disabled={loading || page + 1 >= pages} onClick={() => setPage((n) => Math.min(pages - 1, n + 1))}>
            {t('wsProjects.next')}
            <Icon name="chevronRight" size={14} />
          </Button>
        </div>
      )}
      {chosen && <ProjectChatsDialog project={chosen} onClose={() => setChosen(null)} />}
    </div>
  );
}
