// The job list of one status filter: its pages, counts and the polling cycle.
//
// Loads overlap (the poll, refresh, the reload after an action, load-more), and the filter can change while
// one runs. Two guards keep only answers that still matter: the cycle's generation drops every answer
// from an earlier filter (or after the page closed), and among first-page loads only the newest may
// apply, so a slow older poll never overwrites what a later refresh showed.

import { useCallback, useEffect, useRef, useState } from 'react';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { JobCounts } from '../../lib/hub/types';
import { listJobs } from '../../lib/hub/workApi';
import { useLatestGuard } from '../common';
import {
  combineJobs,
  EMPTY_JOB_COUNTS,
  isJobActive,
  JOB_PAGE_SIZE,
  pollDelay,
  POLL_INTERVAL_MS,
  type Job,
  type JobFilter,
  type JobPageMode,
} from './jobsModel';

export interface LoadOutcome {
  ok: boolean;
  /** Whether the fetched page holds a queued or running job (true for an answer a newer load replaced). */
  active: boolean;
}

export interface JobQueue {
  jobs: Job[];
  counts: JobCounts;
  loading: boolean;
  loadingMore: boolean;
  endReached: boolean;
  /** The last list failure, until a load succeeds. */
  listError: unknown;
  /** A single load of the first page; it neither starts nor stops the polling cycle. */
  reload: (mode: 'replace' | 'merge') => Promise<LoadOutcome>;
  loadMore: () => Promise<void>;
}

export function useJobQueue(filter: JobFilter): JobQueue {
  const [jobs, setJobs] = useState<Job[]>([]);
  const [counts, setCounts] = useState<JobCounts>(EMPTY_JOB_COUNTS);
  const [loading, setLoading] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
  const [endReached, setEndReached] = useState(false);
  const [listError, setListError] = useState<unknown>(null);
  const cycles = useLatestGuard();
  const firstPages = useLatestGuard();
  const generation = useRef(0);
  const filterRef = useRef(filter);
  filterRef.current = filter;
  const shown = useRef(0);
  shown.current = jobs.length;

  const loadPage = useCallback(
    async (status: JobFilter, offset: number, mode: JobPageMode): Promise<LoadOutcome> => {
      const token = getHubToken();
      if (!token) return { ok: false, active: false };
      const gen = generation.current;
      const ticket = offset === 0 ? firstPages.next() : 0;
      const stale = () => !cycles.isLatest(gen) || (offset === 0 && !firstPages.isLatest(ticket));
      try {
        const answer = await listJobs<Job>(getHubBaseUrl(), token, { status, limit: JOB_PAGE_SIZE, offset });
        if (stale()) return { ok: true, active: true };
        const items = answer?.items ?? [];
        setJobs((prev) => combineJobs(prev, items, mode));
        if (offset > 0 && items.length === 0) setEndReached(true);
        else if (mode === 'replace') setEndReached(false);
        setCounts({ ...EMPTY_JOB_COUNTS, ...answer?.counts });
        setListError(null);
        return { ok: true, active: items.some(isJobActive) };
      } catch (e) {
        if (stale()) return { ok: true, active: true };
        setListError(e);
        return { ok: false, active: false };
      } finally {
        setLoading(false);
      }
    },
    [cycles, firstPages],
  );

  useEffect(() => {
    const gen = cycles.next();
    generation.current = gen;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let failures = 0;
    let first = true;
    const tick = async () => {
      const outcome = await loadPage(filter, 0, first ? 'replace' : 'merge');
      first = false;
      if (!cycles.isLatest(gen)) return;
      if (outcome.ok) {
        failures = 0;
        if (outcome.active) timer = setTimeout(tick, POLL_INTERVAL_MS);
      } else {
        failures += 1;
        timer = setTimeout(tick, pollDelay(failures));
      }
    };
    void tick();
    return () => {
      clearTimeout(timer);
      cycles.cancel();
    };
  }, [filter, cycles, loadPage]);

  const reload = useCallback((mode: 'replace' | 'merge') => loadPage(filterRef.current, 0, mode), [loadPage]);

  const loadMore = useCallback(async () => {
    setLoadingMore(true);
    try {
      await loadPage(filterRef.current, shown.current, 'append');
    } finally {
      setLoadingMore(false);
    }
  }, [loadPage]);

  return { jobs, counts, loading, loadingMore, endReached, listError, reload, loadMore };
}
