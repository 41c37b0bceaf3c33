// The chats tab: the chats across the user's devices. Its filter, page and search live in the workspace
// page, because the summary tiles set them and show its counts.

import { useI18n } from '../../i18n';
import type { HubTaskPage } from '../../lib/hub/types';
import type { NodeSessionSummary } from '../../lib/hub/nodeSessions';
import { consoleSessionPath, navigate } from '../../context/router';
import { compareByActivity } from '../../lib/hub/activity';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { devicePath } from '../common';
import { sessionsOf, type TaskCounts, type WorkspaceDevice } from './workspaceModel';

export type TaskFilter = 'all' | 'running' | 'waiting' | 'error' | 'completed';

export interface TaskTabState {
  filter: TaskFilter;
  setFilter: (filter: TaskFilter) => void;
  page: number;
  setPage: (page: number) => void;
  query: string;
  setQuery: (query: string) => void;
  answer: HubTaskPage | null;
  setAnswer: (answer: HubTaskPage | null) => void;
}

export interface TasksTabProps {
  active: boolean;
  devices: WorkspaceDevice[];
  liveSessions: ReadonlyMap<string, NodeSessionSummary[]>;
  counts: TaskCounts;
  state: TaskTabState;
}

const STATUS_KEYS: Record<string, string> = {
  running: 'ws.stRunning',
  waiting_approval: 'ws.stWaitingApproval',
  waiting_question: 'ws.stWaitingQuestion',
  completed: 'ws.stCompleted',
  stopped: 'ws.stStopped',
  error: 'ws.stError',
  interrupted: 'ws.stInterrupted',
};

const matchesFilter = (status: string, filter: TaskFilter) =>
  filter === 'all' || (filter === 'waiting' ? status.startsWith('waiting_') : status === filter);

export function TasksTab({ devices, liveSessions, state }: TasksTabProps) {
  const { t } = useI18n();
  const rows = devices
    .flatMap((d) => (sessionsOf(d, liveSessions) ?? []).map((s) => ({ device: d, session: s as typeof s & { name?: string | null } })))
    .filter((r) => matchesFilter(r.session.status, state.filter))
    .sort((a, b) => compareByActivity(a.session, b.session));
  if (rows.length === 0) return <EmptyState>{t('ws.tasksEmpty')}</EmptyState>;
  return (
    <ul className="ws-task-list">
      {rows.map(({ device, session }) => (
        <li key={device.nodeId + '/' + session.sessionId}>
          <button
            type="button"
            className="ws-task-row"
            onClick={() => navigate(consoleSessionPath(devicePath(device.fleetId, device.nodeId), session.projectId, session.sessionId))}
          >
            <StatusDot status={session.status} />
            <span className="ws-task-name">{session.name || session.sessionId}</span>
            <span className="ws-task-device muted">{device.label || device.nodeId}</span>
            <span className="ws-task-status">{t(STATUS_KEYS[session.status] ?? 'ws.stIdle')}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}
