// The scheduled-tasks tab: the user's schedules with their actions, the editor for new and changed ones,
// and the run history of one; it reports how many schedules there are.

import { memo, useCallback, useEffect, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { Fleet } from '../../lib/hub/types';
import { deleteSchedule, getScheduleTargets, listSchedules, runScheduleNow, setScheduleEnabled } from '../../lib/hub/workApi';
import { Button, Card, ConfirmDialog, EmptyState, ErrorState, Icon, PageSkeleton } from '../../ui/widgets';
import { useLatestGuard } from '../common';
import { ScheduleEditor } from '../schedules/ScheduleEditor';
import { ScheduleItem } from '../schedules/ScheduleItem';
import { ScheduleRunsDialog } from '../schedules/ScheduleRunsDialog';
import type { Schedule } from '../schedules/scheduleRules';
import '../schedules/schedules.css';
import type { WorkspaceDevice } from './workspaceModel';

export interface SchedulesTabProps {
  fleets: Fleet[];
  nodes: WorkspaceDevice[];
  active?: boolean;
  onCount: (count: number) => void;
}

type EditorState = { open: false } | { open: true; schedule: Schedule | null };

function SchedulesTabView({ fleets, nodes, active = true, onCount }: SchedulesTabProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [schedules, setSchedules] = useState<Schedule[]>([]);
  const [counts, setCounts] = useState<Record<string, number>>({});
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [busyId, setBusyId] = useState('');
  const [editor, setEditor] = useState<EditorState>({ open: false });
  const [runsOf, setRunsOf] = useState<Schedule | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<Schedule | null>(null);
  const lists = useLatestGuard();

  const load = useCallback(async () => {
    const token = getHubToken();
    if (!token) return;
    const base = getHubBaseUrl();
    const ticket = lists.next();
    try {
      const answer = await listSchedules<Schedule>(base, token);
      if (!lists.isLatest(ticket)) return;
      const items = answer?.items ?? [];
      setSchedules(items);
      onCount(items.length);
      setError('');
      // All counts at once; one schedule's failure only leaves its own count missing.
      const found = await Promise.all(
        items.map((s) =>
          getScheduleTargets(base, token, s.id).then(
            (r) => [s.id, Array.isArray(r?.nodeIds) ? r.nodeIds.length : undefined] as const,
            () => [s.id, undefined] as const,
          ),
        ),
      );
      if (!lists.isLatest(ticket)) return;
      const next: Record<string, number> = {};
      for (const [id, n] of found) if (n !== undefined) next[id] = n;
      setCounts(next);
    } catch (e) {
      if (lists.isLatest(ticket)) setError(errorText(e));
    } finally {
      if (lists.isLatest(ticket)) setLoading(false);
    }
  }, [lists, onCount, errorText]);

  useEffect(() => {
    if (active) void load();
    // Only becoming active loads: a new `load` (the language or the page's callback changed) does not.
  }, [active]);

  /** A row action: the row is busy meanwhile; success reloads the list, failure shows the error line. */
  const act = async (s: Schedule, run: (base: string, token: string) => Promise<unknown>, after?: () => void) => {
    const token = getHubToken();
    if (!token) return;
    setBusyId(s.id);
    setNotice('');
    try {
      await run(getHubBaseUrl(), token);
      after?.();
      await load();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusyId('');
    }
  };

  const runNow = (s: Schedule) =>
    act(
      s,
      (base, token) => runScheduleNow(base, token, s.id),
      () => {
        setNotice(t('sched.accepted', { name: s.name }));
        setRunsOf(s);
      },
    );

  if (loading) return <PageSkeleton />;
  if (error && schedules.length === 0) {
    return (
      <ErrorState
        onRetry={() => {
          void load();
        }}
      >
        {error}
      </ErrorState>
    );
  }

  const newButton = (
    <Button size="small" variant="primary" onClick={() => setEditor({ open: true, schedule: null })}>
      <Icon name="plus" size={14} />
      {t('sched.new')}
    </Button>
  );

  return (
    <div className="ws-panel-body sched-tab">
      <Card
        title={t('nav.schedules')}
        icon="clock"
        extra={
          <>
            <Button size="small" onClick={() => void load()}>
              <Icon name="refresh" size={14} />
              {t('common.refresh')}
            </Button>
            {newButton}
          </>
        }
      >
        <p className="muted sched-intro">{t('sched.intro')}</p>
        {error && <div className="msg-err">{error}</div>}
        {notice && <div className="msg-ok">{notice}</div>}
        {schedules.length === 0 ? (
          <EmptyState action={newButton}>{t('sched.empty')}</EmptyState>
        ) : (
          <ul className="sched-list">
            {schedules.map((s) => (
              <ScheduleItem
                key={s.id}
                schedule={s}
                targetCount={counts[s.id]}
                busy={busyId === s.id}
                onRunNow={() => void runNow(s)}
                onToggle={() => void act(s, (base, token) => setScheduleEnabled(base, token, s.id, !s.enabled))}
                onRuns={() => setRunsOf(s)}
                onEdit={() => setEditor({ open: true, schedule: s })}
                onDelete={() => setConfirmDelete(s)}
              />
            ))}
          </ul>
        )}
      </Card>
      {editor.open && <ScheduleEditor initial={editor.schedule} fleets={fleets} nodesOf={nodes} onClose={() => setEditor({ open: false })} onSaved={load} />}
      {runsOf && <ScheduleRunsDialog schedule={runsOf} onClose={() => setRunsOf(null)} />}
      {confirmDelete && (
        <ConfirmDialog
          danger
          title={t('common.delete')}
          message={t('sched.deleteConfirm', { name: confirmDelete.name })}
          confirmText={t('common.delete')}
          cancelText={t('common.cancel')}
          onClose={() => setConfirmDelete(null)}
          onConfirm={() => {
            const s = confirmDelete;
            setConfirmDelete(null);
            void act(s, (base, token) => deleteSchedule(base, token, s.id));
          }}
        />
      )}
    </div>
  );
}

/** Memoised: the workspace page re-renders often from its realtime channel. */
export const SchedulesTab = memo(SchedulesTabView);
