// The job queue: paste a batch of one-off tasks (shell commands or AI tasks), send them to devices, and
// follow them while idle devices claim and run them.

import { useCallback, useMemo, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import { cancelJob, createJobs, retryJob } from '../../lib/hub/workApi';
import { useSimpleAppBar } from '../../context/layout/AppBarProvider';
import { consoleSessionPath, navigate } from '../../context/router';
import { Button } from '../../ui/widgets/Button';
import { Card } from '../../ui/widgets/Card';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { ErrorState } from '../../ui/widgets/ErrorState';
import { Icon } from '../../ui/widgets/Icon';
import { PageSkeleton } from '../../ui/widgets/PageSkeleton';
import { devicePath } from '../common';
import { JobFormFields } from './JobForm';
import { buildJobItems, defaultJobForm, isJobFormValid, JobLineError, type JobForm } from './jobLines';
import { JobRow } from './JobRow';
import { countTotal, JOB_FILTERS, jobDeviceOf, lineErrorText, loadMoreRemaining, type Job, type JobFilter } from './jobsModel';
import { useJobDevices } from './useJobDevices';
import { useJobQueue } from './useJobQueue';
import './jobs.css';

export function JobsPage() {
  const { t } = useI18n();
  const errorText = useErrorText();
  useSimpleAppBar(t('nav.jobs'));
  const [filter, setFilter] = useState<JobFilter>('all');
  const queue = useJobQueue(filter);
  const { devices, fleetOf } = useJobDevices();
  const [form, setForm] = useState<JobForm>(defaultJobForm);
  const [submitting, setSubmitting] = useState(false);
  const [busyId, setBusyId] = useState<string | null>(null);
  // A failed action or submit; list failures come from the queue.
  const [actionError, setActionError] = useState<unknown>(null);
  const [notice, setNotice] = useState('');

  const explain = useCallback(
    (e: unknown) => {
      if (e instanceof JobLineError) {
        const { key, vars } = lineErrorText(e);
        return t(key, vars);
      }
      return errorText(e);
    },
    [t, errorText],
  );

  const onChange = useCallback((patch: Partial<JobForm>) => setForm((f) => ({ ...f, ...patch })), []);

  const submit = async () => {
    const token = getHubToken();
    if (!token || !isJobFormValid(form)) return;
    setSubmitting(true);
    setActionError(null);
    setNotice('');
    try {
      const items = buildJobItems(form, devices);
      const created = await createJobs(getHubBaseUrl(), token, items);
      setNotice(t('jobs.created', { n: created?.items?.length ?? 0 }));
      setForm((f) => ({ ...f, lines: '' }));
      if (filter === 'all') void queue.reload('replace');
      else setFilter('all');
    } catch (e) {
      setActionError(e);
    } finally {
      setSubmitting(false);
    }
  };

  const { reload } = queue;
  const act = useCallback(
    async (job: Job, request: typeof cancelJob) => {
      const token = getHubToken();
      if (!token) return;
      setBusyId(job.id);
      setActionError(null);
      setNotice('');
      try {
        await request(getHubBaseUrl(), token, job.id);
        await reload('merge');
      } catch (e) {
        setActionError(e);
      } finally {
        setBusyId(null);
      }
    },
    [reload],
  );
  const onCancel = useCallback((job: Job) => void act(job, cancelJob), [act]);
  const onRetry = useCallback((job: Job) => void act(job, retryJob), [act]);
  const onOpenSession = useCallback(
    (job: Job) => {
      const nodeId = jobDeviceOf(job);
      const fleetId = nodeId ? fleetOf.get(nodeId) : undefined;
      if (!nodeId || !fleetId || !job.sessionId) return;
      navigate(consoleSessionPath(devicePath(fleetId, nodeId), job.spec.projectId, job.sessionId));
    },
    [fleetOf],
  );

  const total = countTotal(queue.counts);
  const remaining = loadMoreRemaining(queue.jobs.length, queue.counts, queue.endReached);
  const filterLabels = useMemo(
    () =>
      JOB_FILTERS.map((f) => [f, (f === 'all' ? t('jobs.filterAll') + ' ' + total : t('jobs.status.' + f) + ' ' + queue.counts[f])] as const),
    [t, total, queue.counts],
  );

  if (queue.loading && queue.jobs.length === 0 && queue.listError == null) return <PageSkeleton />;
  // A list that failed with nothing shown gives way to the error state, unless tasks are being typed: the
  // form never disappears under the user (its error line says what failed).
  if (queue.listError != null && queue.jobs.length === 0 && form.lines.trim() === '') {
    return (
      <div className="jobs-page" data-page="jobs">
        <ErrorState onRetry={() => void queue.reload('replace')}>{errorText(queue.listError)}</ErrorState>
      </div>
    );
  }

  const error = actionError ?? queue.listError;
  return (
    <div className="jobs-page" data-page="jobs">
      <Card
        title={t('nav.jobs')}
        icon="plus"
        extra={
          <Button size="small" onClick={() => void queue.reload('replace')}>
            <Icon name="refresh" size={14} />
            {t('common.refresh')}
          </Button>
        }
      >
        <p className="muted job-intro">{t('jobs.intro')}</p>
        {error != null && (
          <div className="msg-err" role="alert">
            {explain(error)}
          </div>
        )}
        {notice && (
          <div className="msg-ok" role="status">
            {notice}
          </div>
        )}
        <JobFormFields form={form} onChange={onChange} devices={devices} submitting={submitting} onSubmit={() => void submit()} />
      </Card>

      <div className="job-filters" role="group">
        {filterLabels.map(([f, label]) => (
          <Button key={f} size="small" variant={filter === f ? 'primary' : 'default'} aria-pressed={filter === f} data-filter={f} onClick={() => setFilter(f)}>
            {label}
          </Button>
        ))}
      </div>

      {queue.jobs.length === 0 ? (
        <EmptyState>{t('jobs.empty')}</EmptyState>
      ) : (
        <>
          <ul className="sched-list">
            {queue.jobs.map((job) => {
              const device = jobDeviceOf(job);
              return (
                <JobRow
                  key={job.id}
                  job={job}
                  busy={busyId === job.id}
                  canOpenSession={!!job.sessionId && device !== null && fleetOf.has(device)}
                  onCancel={onCancel}
                  onRetry={onRetry}
                  onOpenSession={onOpenSession}
                />
              );
            })}
          </ul>
          {remaining !== null && (
            <div className="job-more">
              <Button disabled={queue.loadingMore} onClick={() => void queue.loadMore()}>
                {t('jobs.loadMore', { n: remaining })}
              </Button>
            </div>
          )}
        </>
      )}
    </div>
  );
}
