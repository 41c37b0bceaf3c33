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

  // The polling cycle of the current filter. `pending` holds the timer of its next load; a cycle that
  // found nothing in progress has none, and ends.
  const cycle = useRef<{ gen: number; pending: ReturnType<typeof setTimeout> | null; failures: number; first: boolean }>({
    gen: 0,
    pending: null,
    failures: 0,
    first: true,
  });

  const tick = useCallback(async () => {
    const c = cycle.current;
    const gen = c.gen;
    c.pending = null;
    const outcome = await loadPage(filterRef.current, 0, c.first ? 'replace' : 'merge');
    if (!cycles.isLatest(gen) || cycle.current !== c) return;
    c.first = false;
    if (c.pending !== null) return; // a single load already scheduled the next poll
    if (outcome.ok) {
      c.failures = 0;
      if (outcome.active) c.pending = setTimeout(() => void tick(), POLL_INTERVAL_MS);
    } else {
      c.failures += 1;
      c.pending = setTimeout(() => void tick(), pollDelay(c.failures));
    }
  }, [cycles, loadPage]);

  useEffect(() => {
    const gen = cycles.next();
    generation.current = gen;
    const c = { gen, pending: null, failures: 0, first: true };
    cycle.current = c;
    void tick();
    return () => {
      if (c.pending !== null) clearTimeout(c.pending);
      c.pending = null;
      cycles.cancel();
    };
  }, [filter, cycles, tick]);

  const reload = useCallback(
    async (mode: 'replace' | 'merge') => {
      const outcome = await loadPage(filterRef.current, 0, mode);
      // A single load neither starts nor stops a running cycle; but when the cycle had ended and this load
      // finds jobs waiting or running (just submitted or retried), polling resumes, or they would never be
      // seen to finish.
      const c = cycle.current;
      if (outcome.ok && outcome.active && c.pending === null && cycles.isLatest(c.gen) && !c.first) {
        c.pending = setTimeout(() => void tick(), POLL_INTERVAL_MS);
      }
      return outcome;
    },
    [cycles, loadPage, tick],
  );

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
