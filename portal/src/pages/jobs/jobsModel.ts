// The job list's rules, apart from React: how pages of jobs combine, when the poll comes back, what a
// row shows for its duration and device, and how a line error reads.

import type { JobCounts } from '../../lib/hub/types';
import type { I18nKey } from '../../i18n';
import type { JobKind } from './jobLines';
import { JobLineError } from './jobLines';

export type JobStatus = 'queued' | 'running' | 'done' | 'failed' | 'cancelled';
export type JobFilter = 'all' | JobStatus;

export interface Job {
  id: string;
  status: JobStatus;
  title: string;
  spec: { kind: JobKind; projectId: string };
  nodeId?: string | null;
  claimedBy?: string | null;
  sessionId?: string | null;
  createdAt: string;
  startedAt?: string | null;
  finishedAt?: string | null;
  attempts: number;
  exitCode?: number | null;
  error?: string | null;
  result?: string | null;
}

export const JOB_STATUSES: readonly JobStatus[] = ['queued', 'running', 'done', 'failed', 'cancelled'];
export const JOB_FILTERS: readonly JobFilter[] = ['all', ...JOB_STATUSES];

export const JOB_PAGE_SIZE = 200;
export const POLL_INTERVAL_MS = 4_000;
export const POLL_BACKOFF_LIMIT_MS = 32_000;

export const EMPTY_JOB_COUNTS: JobCounts = { queued: 0, running: 0, done: 0, failed: 0, cancelled: 0 };

export const countTotal = (c: JobCounts): number => c.queued + c.running + c.done + c.failed + c.cancelled;

export const isJobActive = (j: Pick<Job, 'status'>): boolean => j.status === 'queued' || j.status === 'running';

/** The wait before the next poll: the interval, doubled per failure in a row up to three times (8, 16, 32 s). */
export function pollDelay(failures: number): number {
  return Math.min(POLL_BACKOFF_LIMIT_MS, POLL_INTERVAL_MS * 2 ** Math.min(Math.max(0, failures), 3));
}

export type JobPageMode = 'replace' | 'merge' | 'append';

/**
 * The shown list after a page arrives. "append" (a later page) adds the jobs not shown yet; "merge" (a
 * reload that keeps what load-more brought) puts the fresh first page first, then every shown job the fresh
 * page lacks in its old order; "replace" shows the fresh page alone.
 */
export function combineJobs(shown: readonly Job[], fresh: readonly Job[], mode: JobPageMode): Job[] {
  if (mode === 'replace') return [...fresh];
  if (mode === 'append') {
    const have = new Set(shown.map((j) => j.id));
    return [...shown, ...fresh.filter((j) => !have.has(j.id))];
  }
  const freshIds = new Set(fresh.map((j) => j.id));
  return [...fresh, ...shown.filter((j) => !freshIds.has(j.id))];
}

/** How many jobs the load-more button still offers; null hides it. */
export function loadMoreRemaining(shown: number, counts: JobCounts, endReached: boolean): number | null {
  const total = countTotal(counts);
  return !endReached && shown < total ? total - shown : null;
}

/** The run time, when both ends are known: whole milliseconds below a second, else rounded seconds. */
export function formatJobDuration(startedAt: string | null | undefined, finishedAt: string | null | undefined): string | null {
  if (!startedAt || !finishedAt) return null;
  const start = Date.parse(startedAt);
  const end = Date.parse(finishedAt);
  if (Number.isNaN(start) || Number.isNaN(end)) return null;
  const ms = Math.max(0, end - start);
  return ms < 1000 ? `${Math.round(ms)}ms` : `${Math.round(ms / 1000)}s`;
}

/** The device a job ran or runs on, else the one it was sent to. */
export const jobDeviceOf = (j: Pick<Job, 'claimedBy' | 'nodeId'>): string | null => j.claimedBy || j.nodeId || null;

const LINE_ERROR_KEYS: Record<string, I18nKey> = {
  unknown_node: 'jobs.errUnknownNode',
  ambiguous_node: 'jobs.errAmbiguousNode',
  missing_task: 'jobs.errMissingTask',
};

/** The dictionary key and values that explain a line error. */
export function lineErrorText(e: JobLineError): { key: I18nKey; vars: { n: number; ref: string } } {
  return { key: LINE_ERROR_KEYS[e.reason] ?? 'jobs.errUnparsable', vars: { n: e.line, ref: e.detail } };
}
