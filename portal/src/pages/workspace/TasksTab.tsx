// The chats tab: one page of the chats across the user's devices as the Hub gathers them, with status
// filters, a search, pinned chats first and a pager. Its state lives in the workspace page (see
// useTaskLoader), so switching tabs keeps it.

import { useMemo } from 'react';
import { useI18n } from '../../i18n';
import type { HubTask } from '../../lib/hub/types';
import { consoleSessionPath, navigate } from '../../context/router';
import { EntityIcon } from '../../ui/common/EntityIcon';
import { RelativeTime } from '../../ui/common/RelativeTime';
import { Button } from '../../ui/widgets/Button';
import { cx } from '../../ui/widgets/cx';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { Icon } from '../../ui/widgets/Icon';
import { PinButton } from '../../ui/widgets/PinButton';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { statusTone } from '../../ui/widgets/statusTone';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { pinKey } from '../../context/layout/PinsProvider';
import { devicePath } from '../common';
import { taskStatusLabel, taskStatusTagClass } from './chatStatus';
import { pageCount, pageRange, pinnedFirst } from './pager';
import { SearchBox } from './SearchBox';
import { TASK_PAGE_SIZE, useSearchDebounce, useTaskLoader, type TaskFilter, type TaskTabState } from './useTaskLoader';
import type { TaskCounts } from './workspaceModel';
import { useWorkspacePins } from './workspacePins';
import '../devices/devices.css';
import './lists.css';

export type { TaskFilter, TaskTabState } from './useTaskLoader';

export interface TasksTabProps {
  active: boolean;
  /** How many devices the page has: with none, an empty list offers nothing to go to. */
  deviceCount: number;
  counts: TaskCounts;
  state: TaskTabState;
  onShowNodes: () => void;
  /** A pin that could not be saved; the page shows it in its error block. */
  onPinError: (error: unknown) => void;
}

const FILTERS: ReadonlyArray<{ id: TaskFilter; label: string }> = [
  { id: 'all', label: 'ws.filterAll' },
  { id: 'running', label: 'cw.runningCount' },
  { id: 'waiting', label: 'ws.filterWaiting' },
  { id: 'error', label: 'ws.stError' },
  { id: 'completed', label: 'ws.stCompleted' },
];

export const taskPinKey = (task: Pick<HubTask, 'fleetId' | 'nodeId' | 'projectId' | 'sessionId'>) =>
  pinKey([task.fleetId, task.nodeId, task.projectId, task.sessionId]);

/** The chat's place in the remote device's console. */
export const taskPath = (task: Pick<HubTask, 'fleetId' | 'nodeId' | 'projectId' | 'sessionId'>) =>
  consoleSessionPath(devicePath(task.fleetId, task.nodeId), task.projectId, task.sessionId);

export function TasksTab({ active, deviceCount, counts, state, onShowNodes, onPinError }: TasksTabProps) {
  const { t } = useI18n();
  const { isPinned, togglePin } = useWorkspacePins();
  const retry = useTaskLoader(state, active);
  useSearchDebounce(state.search, (query) => {
    state.setQuery(query);
    state.setPage(0);
  });

  const { answer, filter, page } = state;
  const rows = useMemo(() => pinnedFirst(answer?.items ?? [], (task) => isPinned('tasks', taskPinKey(task))), [answer, isPinned]);
  const total = answer?.total ?? 0;
  const pages = pageCount(total, TASK_PAGE_SIZE);
  const { from, to } = pageRange(total, page, TASK_PAGE_SIZE);
  const setFilter = (next: TaskFilter) => {
    state.setFilter(next);
    state.setPage(0);
  };
  const searching = state.search.trim() !== '';

  const emptyAction = searching ? (
    <Button size="small" onClick={() => state.setSearch('')}>
      {t('ws.clearFilter')}
    </Button>
  ) : filter !== 'all' ? (
    <Button size="small" onClick={() => setFilter('all')}>
      {t('ws.clearFilter')}
    </Button>
  ) : deviceCount > 0 ? (
    <Button size="small" onClick={onShowNodes}>
      {t('ws.tabNodes')}
    </Button>
  ) : null;

  return (
    <div className="ws-tasks">
      <div className="ws-list-bar">
        <div className="ws-chips" role="group">
          {FILTERS.map(({ id, label }) => {
            const count = counts[id as keyof TaskCounts];
            const live = id === 'running' && (counts.running ?? 0) > 0;
            return (
              <button
                key={id}
                type="button"
                data-filter={id}
                aria-pressed={filter === id}
                className={cx('ws-chip', filter === id && 'on', live && 'live')}
                onClick={() => setFilter(id)}
              >
                {live && <StatusDot status="running" />}
                {t(label)}
                {typeof count === 'number' && <span className="ws-chip-count">{count}</span>}
              </button>
            );
          })}
        </div>
        <SearchBox
          value={state.search}
          onChange={state.setSearch}
          placeholder={t('ws.filterTasksPlaceholder')}
          label={t('ws.filterTasks')}
          clearLabel={t('ws.clearFilter')}
        />
      </div>
      {state.error !== '' && <ErrorState onRetry={retry}>{state.error}</ErrorState>}
      {answer &&
        (rows.length === 0 ? (
          <EmptyState action={emptyAction}>
            {t(searching ? 'ws.searchNoResult' : filter === 'all' ? 'ws.tasksEmpty' : 'ws.filterEmptyTasks')}
          </EmptyState>
        ) : (
          <ul className="ws-task-list">
            {rows.map((task) => {
              const key = taskPinKey(task);
              const pinned = isPinned('tasks', key);
              const tagClass = taskStatusTagClass(task.status);
              return (
                <li
                  key={key}
                  className={cx('ws-task-row', pinned && 'ws-pinned')}
                  data-session={task.sessionId}
                  onClick={() => navigate(taskPath(task))}
                >
                  {task.online && statusTone(task.status) ? (
                    <StatusDot status={task.status} className="ws-task-mark" />
                  ) : (
                    <span className={cx('ws-dot', 'ws-task-mark', !task.online && 'off')} aria-hidden="true" />
                  )}
                  <span className="ws-task-device">
                    <EntityIcon kind="node" />
                    {task.nodeLabel}
                  </span>
                  <span className="ws-task-project muted">
                    <EntityIcon kind="project" />
                    {task.projectName}
                  </span>
                  <span className="ws-task-name">{task.name || t('ws.untitledTask')}</span>
                  {task.lastUserMessage ? (
                    <Tooltip content={task.lastUserMessage} className="ws-task-msg">
                      <span className="muted">{task.lastUserMessage}</span>
                    </Tooltip>
                  ) : null}
                  <span className="ws-task-gap" />
                  {task.lastCompletedAt ? (
                    <span className="ws-task-time muted">
                      <RelativeTime iso={task.lastCompletedAt} />
                    </span>
                  ) : null}
                  <span className={cx('ws-tag', tagClass)} data-status={task.status || 'idle'}>
                    {taskStatusLabel(task.status, t)}
                  </span>
                  <span className="ws-task-actions">
                    <PinButton pinned={pinned} onToggle={() => togglePin('tasks', key)} onError={onPinError} />
                    <Button
                      size="small"
                      className="ws-task-open"
                      onClick={(e) => {
                        e.stopPropagation();
                        navigate(taskPath(task));
                      }}
                    >
                      {t('ws.open')}
                    </Button>
                  </span>
                </li>
              );
            })}
          </ul>
        ))}
      {total > 0 && (
        <div className="ws-pager">
          <span className="muted">{t('ws.pageSummary', { total, from, to })}</span>
          <span className="ws-task-gap" />
          <span className="muted">{t('ws.pageInfo', { page: page + 1, pages })}</span>
          <Button size="small" aria-label={t('ws.pagePrev')} disabled={page <= 0} onClick={() => state.setPage(Math.max(0, page - 1))}>
            <Icon name="chevronRight" size={14} className="ws-flip" />
            {t('ws.pagePrev')}
          </Button>
          <Button
            size="small"
            aria-label={t('ws.pageNext')}
            disabled={page >= pages - 1}
            onClick={() => state.setPage(Math.min(pages - 1, page + 1))}
          >
            {t('ws.pageNext')}
            <Icon name="chevronRight" size={14} />
          </Button>
        </div>
      )}
    </div>
  );
}
