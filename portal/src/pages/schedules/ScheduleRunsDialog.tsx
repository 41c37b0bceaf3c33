// The run history of one scheduled task. It follows a running run by polling every 3 s and stops once the
// latest runs hold none; after failures it waits longer (6, 12, then 24 s) until a load succeeds.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import { listScheduleRuns } from '../../lib/hub/workApi';
import { Badge, Button, EmptyState, Modal, TimeText } from '../../ui/widgets';
import { RunStatusBadge } from './ScheduleItem';
import type { RunStatus, Schedule } from './scheduleRules';

export interface ScheduleRun {
  id: string;
  status: RunStatus | (string & {});
  trigger: string;
  plannedAt: string;
  targets: number;
  error?: string;
  nodes: Array<{ nodeId: string; ok: boolean; sessionId?: string; status?: string; ms: number; error?: string; result?: string }>;
}

export const RUN_PAGE_SIZE = 20;
export const RUN_POLL_MS = 3_000;
export const RUN_BACKOFF_LIMIT_MS = 32_000;

/** The wait before the next load after `failures` failures in a row (none: the plain interval). */
export function runPollDelay(failures: number): number {
  return Math.min(RUN_BACKOFF_LIMIT_MS, RUN_POLL_MS * 2 ** Math.min(Math.max(0, failures), 3));
}

type LoadOutcome = { ok: boolean; running: boolean } | null;

export function ScheduleRunsDialog({ schedule, onClose }: { schedule: Schedule; onClose: () => void }) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [runs, setRuns] = useState<ScheduleRun[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const open = useRef(true);
  const id = schedule.id;

  /** One load; null when the dialog closed before the answer came (the answer is dropped). */
  const load = useCallback(async (): Promise<LoadOutcome> => {
    const token = getHubToken();
    if (!token) return null;
    try {
      const answer = await listScheduleRuns<ScheduleRun>(getHubBaseUrl(), token, id, RUN_PAGE_SIZE);
      if (!open.current) return null;
      const items = answer?.items ?? [];
      setRuns(items);
      setError(null);
      return { ok: true, running: items.some((r) => r.status === 'running') };
    } catch (e) {
      if (!open.current) return null;
      setError(e ?? new Error('failed'));
      return { ok: false, running: false };
    } finally {
      if (open.current) setLoaded(true);
    }
  }, [id]);

  useEffect(() => {
    open.current = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let failures = 0;
    const poll = async () => {
      timer = null;
      const outcome = await load();
      if (!outcome || !open.current) return;
      if (outcome.ok) {
        failures = 0;
        if (outcome.running) timer = setTimeout(() => void poll(), RUN_POLL_MS);
      } else {
        failures += 1;
        timer = setTimeout(() => void poll(), runPollDelay(failures));
      }
    };
    void poll();
    return () => {
      open.current = false;
      if (timer !== null) clearTimeout(timer);
    };
  }, [load]);

  return (
    <Modal title={`${schedule.name} · ${t('sched.runs')}`} icon="activity" onClose={onClose} className="sched-runs-dialog">
      {error != null && <div className="msg-err">{errorText(error)}</div>}
      {!loaded ? (
        <div className="muted">{t('common.loading')}</div>
      ) : runs.length === 0 ? (
        <EmptyState>{t('sched.noRuns')}</EmptyState>
      ) : (
        <ul className="sched-runs">
          {runs.map((run) => (
            <li key={run.id} className="sched-run" data-run={run.id} data-status={run.status}>
              <div className="sched-run-head">
                <RunStatusBadge status={run.status} />
                <span>{t(run.trigger === 'manual' ? 'sched.byManual' : 'sched.byCron')}</span>
                <span className="muted">
                  {t('sched.runAt')} <TimeText value={run.plannedAt} />
                </span>
                {run.targets > 0 && (
                  <span className="sched-run-count">
                    {(run.nodes ?? []).filter((n) => n.ok).length}/{run.targets}
                  </span>
                )}
              </div>
              {run.error && <div className="msg-err">{run.error}</div>}
              {(run.nodes ?? []).map((n) => (
                <div key={n.nodeId} className="sched-run-node" data-node={n.nodeId}>
                  <div className="sched-run-node-head">
                    <Badge ok={n.ok}>{t(n.ok ? 'sched.nodeOk' : 'sched.nodeFail')}</Badge>
                    <span className="sched-mono">{n.nodeId}</span>
                    {n.sessionId && <span className="sched-mono muted">{n.sessionId}</span>}
                    {n.status && <span className="muted">{n.status}</span>}
                    <span className="muted">{n.ms}ms</span>
                  </div>
                  {n.error && <div className="error-text">{n.error}</div>}
                  {n.result && <pre className="sched-run-result">{n.result}</pre>}
                </div>
              ))}
            </li>
          ))}
        </ul>
      )}
      <div className="modal-actions">
        <Button onClick={() => void load()}>{t('common.refresh')}</Button>
        <Button onClick={onClose}>{t('common.close')}</Button>
      </div>
    </Modal>
  );
}
