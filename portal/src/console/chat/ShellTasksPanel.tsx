import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { Tooltip } from '../../ui/widgets/Tooltip';
import type { NodeClient } from '../../lib/node';
import { errorMessage } from '../chrome/connectionErrors';
import { formatDuration } from '../timeline/text';
import { runningShellTasks, sameShellTasks, type ShellTask } from './shellTasks';

const POLL_MS = 30_000;

export interface ShellTasksPanelProps {
  client: NodeClient | null;
  projectId: string | null;
  active?: boolean;
  connected?: boolean;
}

const hasNotifications = (client: NodeClient) => typeof client.subscribeNotify === 'function';

export const ShellTasksPanel = memo(function ShellTasksPanel({ client, projectId, active = true, connected = true }: ShellTasksPanelProps) {
  const labels = useLabels();
  const [tasks, setTasks] = useState<ShellTask[]>([]);
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  /** Tasks whose kill is on its way: a list read meanwhile must not bring them back. */
  const killing = useRef(new Set<string>());

  const show = useCallback((list: unknown) => {
    const now = Date.now();
    const next = runningShellTasks(list, now).filter((t) => !killing.current.has(t.task_id));
    setTasks((prev) => (sameShellTasks(prev, next) ? prev : next));
    setNow(now);
  }, []);

  const read = useCallback(() => {
    if (!client || !projectId) return;
    client.listShellTasks(projectId).then(show, () => {
      // A failed read leaves the list as it was.
    });
  }, [client, projectId, show]);

  useEffect(() => {
    if (active) read();
  }, [active, read]);

  const wasConnected = useRef(connected);
  useEffect(() => {
    if (connected && !wasConnected.current && active) read();
    wasConnected.current = connected;
  }, [connected, active, read]);

  useEffect(() => {
    if (!client || !projectId || !hasNotifications(client)) return;
    return client.subscribeNotify((n) => {
      if (n.kind !== 'shell_tasks_changed' || !n.data || typeof n.data !== 'object') return;
      const target = n.data.projectId;
      if (target !== undefined && target !== null && target !== projectId) return;
      if (Array.isArray(n.data.tasks)) show(n.data.tasks);
    });
  }, [client, projectId, show]);

  useEffect(() => {
    if (!client || !active || hasNotifications(client)) return;
    const timer = setInterval(() => {
      if (document.visibilityState !== 'hidden') read();
    }, POLL_MS);
    return () => clearInterval(timer);
  }, [client, active, read]);

  useEffect(() => {
    if (!open || tasks.length === 0) return;
    const timer = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(timer);
  }, [open, tasks.length]);

  const kill = (task: ShellTask) => {
    if (!client || !projectId || killing.current.has(task.task_id)) return;
    killing.current.add(task.task_id);
    setError(null);
    setTasks((list) => list.filter((t) => t.task_id !== task.task_id));
    client.killShellTask(projectId, task.task_id).then(
      () => killing.current.delete(task.task_id),
      (err) => {
        // The task may still run: say so and show the node's list again instead of hiding it.
        killing.current.delete(task.task_id);
        setError(labels.actionFailed + ': ' + errorMessage(err));
        read();
      },
    );
  };

  if (tasks.length === 0 && !error) return null;
  return (
    <div className="cq-shell-tasks">
      {tasks.length > 0 && (
        <Tooltip content={open ? labels.foldCollapse : labels.foldExpand}>
          <button type="button" className="cq-shell-head" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
            <Icon name="terminal" size={14} />
            <span>
              {labels.shellTasks}({tasks.length})
            </span>
            <Icon name={open ? 'chevronDown' : 'chevronRight'} size={12} />
          </button>
        </Tooltip>
      )}
      {open && tasks.length > 0 && (
        <ul className="cq-shell-list">
          {tasks.map((t) => (
            <li key={t.task_id} className="cq-shell-task">
              <span className="cq-shell-cmd" title={t.command}>
                {t.command}
              </span>
              <span className="cq-muted">{formatDuration(now - t.started_at)}</span>
              <button type="button" className="cq-btn cq-small cq-danger" onClick={() => kill(t)}>
                {labels.shellTaskKill}
              </button>
            </li>
          ))}
        </ul>
      )}
      {error && (
        <div className="cq-err-text cq-shell-error" role="alert">
          {error}
        </div>
      )}
    </div>
  );
});
