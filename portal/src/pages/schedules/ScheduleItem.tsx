// One scheduled task in the list: its rule in words, how many devices it reaches now, its next run and
// last result, and the actions on it.

import type { ReactNode } from 'react';
import { punctuation, useI18n } from '../../i18n';
import { Badge, Button, cx, TimeText } from '../../ui/widgets';
import { describeCron, describeEvery, everyMsToMinutes, parseCronExpr, type Schedule } from './scheduleRules';
import { wordFor } from '../../ui/common/valueWords';

export const isRunSuccess = (status: string) => status === 'done' || status === 'partial';

export function RunStatusBadge({ status }: { status: string }) {
  const { t } = useI18n();
  return <Badge ok={isRunSuccess(status)}>{wordFor(t, 'sched.status.', status)}</Badge>;
}

export interface ScheduleItemProps {
  schedule: Schedule;
  /** The number of devices the target reaches now; undefined while unknown. */
  targetCount: number | undefined;
  busy: boolean;
  onRunNow: () => void;
  onToggle: () => void;
  onRuns: () => void;
  onEdit: () => void;
  onDelete: () => void;
}

export function ScheduleItem({ schedule: s, targetCount, busy, onRunNow, onToggle, onRuns, onEdit, onDelete }: ScheduleItemProps) {
  const { t, lang } = useI18n();
  const p = punctuation(lang);
  const trigger =
    s.trigger.kind === 'cron' ? (
      <span title={t('sched.expr') + p.colon + s.trigger.expr + p.aside(s.trigger.tz)}>
        {describeCron(parseCronExpr(s.trigger.expr), t)}
        <span className="sched-tz-inline muted">{p.aside(s.trigger.tz)}</span>
      </span>
    ) : (
      describeEvery(everyMsToMinutes(s.trigger.everyMs), t)
    );
  const fact = (key: string, value: ReactNode, name: string) => (
    <span data-fact={name}>
      {t(key) + p.colon}
      <b>{value}</b>
    </span>
  );

  return (
    <li className={cx('sched-item', !s.enabled && 'sched-off')} data-schedule={s.id}>
      <div className="sched-item-head">
        <span className={cx('sched-name', !s.enabled && 'muted')}>{s.name}</span>
        <Badge ok={s.enabled}>{t(s.enabled ? 'sched.enabled' : 'sched.disabled')}</Badge>
        <span className="grow" />
        {s.lastRun && <RunStatusBadge status={s.lastRun.status} />}
      </div>
      <div className="sched-meta">
        {fact('sched.trigger', trigger, 'trigger')}
        {fact('sched.action', t(s.action.kind === 'ai' ? 'sched.actionAi' : 'sched.actionScript'), 'action')}
        {fact('sched.targetsNow', targetCount === undefined ? '-' : t('sched.targetCount', { n: targetCount }), 'targets')}
        {fact('sched.nextRun', s.enabled ? <TimeText value={s.nextRunAt} /> : '-', 'next')}
        {fact(
          'sched.lastRun',
          s.lastRun ? (
            <>
              <TimeText value={s.lastRun.plannedAt} /> {s.lastRun.okCount}/{s.lastRun.targets}
            </>
          ) : (
            t('sched.never')
          ),
          'last',
        )}
      </div>
      <div className="sched-actions">
        <Button size="small" disabled={busy} onClick={onRunNow}>
          {t('sched.runNow')}
        </Button>
        <Button size="small" disabled={busy} onClick={onToggle}>
          {t(s.enabled ? 'sched.disable' : 'sched.enable')}
        </Button>
        <Button size="small" disabled={busy} onClick={onRuns}>
          {t('sched.runs')}
        </Button>
        <Button size="small" disabled={busy} onClick={onEdit}>
          {t('sched.edit')}
        </Button>
        <Button size="small" variant="danger" disabled={busy} onClick={onDelete}>
          {t('common.delete')}
        </Button>
      </div>
    </li>
  );
}
