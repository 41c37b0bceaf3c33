// One job of the queue: status, title and kind; where and when it ran; its error and output; and what the
// user can do with it now.

import { memo, type ReactNode } from 'react';
import { punctuation, useI18n } from '../../i18n';
import { Badge } from '../../ui/widgets/Badge';
import { Button } from '../../ui/widgets/Button';
import { TimeText } from '../../ui/widgets/TimeText';
import { formatJobDuration, isJobActive, jobDeviceOf, type Job } from './jobsModel';
import { wordFor } from '../../ui/common/valueWords';

export interface JobRowProps {
  job: Job;
  busy: boolean;
  /** Whether the job's chat can be opened: it has one and its device is in one of the user's groups. */
  canOpenSession: boolean;
  onCancel: (job: Job) => void;
  onRetry: (job: Job) => void;
  onOpenSession: (job: Job) => void;
}

function Fact({ label, children, mono }: { label: string; children: ReactNode; mono?: boolean }) {
  const { lang } = useI18n();
  return (
    <span className="job-fact">
      {label + punctuation(lang).colon}
      <b className={mono ? 'sched-mono' : undefined}>{children}</b>
    </span>
  );
}

export const JobRow = memo(function JobRow({ job, busy, canOpenSession, onCancel, onRetry, onOpenSession }: JobRowProps) {
  const { t } = useI18n();
  const device = jobDeviceOf(job);
  const duration = formatJobDuration(job.startedAt, job.finishedAt);
  const active = isJobActive(job);
  return (
    <li className="sched-item" data-job={job.id} data-status={job.status}>
      <div className="sched-item-head">
        <Badge ok={job.status === 'done'}>{wordFor(t, 'jobs.status.', job.status)}</Badge>
        <span className="sched-name" title={job.title}>
          {job.title}
        </span>
        <span className="muted job-kind">{t(job.spec?.kind === 'ai' ? 'jobs.kindAi' : 'jobs.kindScript')}</span>
      </div>
      <div className="sched-meta">
        <Fact label={t('jobs.node')} mono>
          {device ?? t('jobs.anyNode')}
        </Fact>
        <Fact label={t('jobs.project')} mono>
          {job.spec?.projectId ?? ''}
        </Fact>
        <Fact label={t('jobs.createdAt')}>
          <TimeText value={job.createdAt} />
        </Fact>
        {duration !== null && <Fact label={t('jobs.duration')}>{duration}</Fact>}
        {job.attempts > 1 && <Fact label={t('jobs.attempts')}>{job.attempts}</Fact>}
        {job.exitCode != null && <Fact label={t('jobs.exitCode')}>{job.exitCode}</Fact>}
      </div>
      {job.error ? <div className="error-text job-error">{job.error}</div> : null}
      {job.result ? <pre className="job-result">{job.result}</pre> : null}
      <div className="sched-actions">
        {canOpenSession && (
          <Button size="small" onClick={() => onOpenSession(job)}>
            {t('jobs.openSession')}
          </Button>
        )}
        {active && (
          <Button size="small" variant="danger" disabled={busy} onClick={() => onCancel(job)}>
            {t('jobs.cancel')}
          </Button>
        )}
        {(job.status === 'failed' || job.status === 'cancelled') && (
          <Button size="small" disabled={busy} onClick={() => onRetry(job)}>
            {t('jobs.retry')}
          </Button>
        )}
        {active && (
          <span className="muted sched-run-node">
            {job.status === 'running' && job.claimedBy ? t('jobs.runningOn', { node: job.claimedBy }) : t('jobs.waitingNode')}
          </span>
        )}
      </div>
    </li>
  );
});
