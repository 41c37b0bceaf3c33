import { clampInt, seg } from './paths';
import { buildQuery, hubRequest } from './request';
import type { HubProject, HubTaskPage, JobCounts, Paged, UsageQuery, UsageReport } from './types';

// Projects, chats ("tasks"), usage, schedules and jobs across the user's devices. Schedule and job
// records are the pages' own types, hence the type parameters.

export const listHubProjects = (base: string, token: string, opts: { limit?: number; offset?: number; q?: string } = {}) =>
  hubRequest<Paged<HubProject>>(
    base,
    token,
    '/api/hub/projects' +
      buildQuery({ limit: clampInt(opts.limit, 20, 1, 200), offset: clampInt(opts.offset, 0, 0), q: opts.q?.trim() }),
  );

export const listHubTasks = (
  base: string,
  token: string,
  opts: { limit?: number; offset?: number; status?: string; q?: string } = {},
) =>
  hubRequest<HubTaskPage>(
    base,
    token,
    '/api/hub/tasks' +
      buildQuery({
        limit: clampInt(opts.limit, 50, 1, 500),
        offset: clampInt(opts.offset, 0, 0),
        status: opts.status || 'all',
        q: opts.q?.trim(),
      }),
  );

export const getHubUsage = (base: string, token: string, q: UsageQuery = {}) =>
  hubRequest<UsageReport>(base, token, '/api/hub/usage' + buildQuery({ from: q.from, to: q.to, groupBy: q.groupBy }));

const schedulePath = (id: string) => '/api/hub/schedules/' + seg(id);

export const listSchedules = <S = unknown>(base: string, token: string) =>
  hubRequest<{ items: S[] }>(base, token, '/api/hub/schedules');

export const createSchedule = (base: string, token: string, rule: unknown) =>
  hubRequest<unknown>(base, token, '/api/hub/schedules', { method: 'POST', body: rule });

export const updateSchedule = (base: string, token: string, id: string, rule: unknown) =>
  hubRequest<unknown>(base, token, schedulePath(id), { method: 'PATCH', body: rule });

export const setScheduleEnabled = (base: string, token: string, id: string, enabled: boolean) =>
  hubRequest<unknown>(base, token, schedulePath(id), { method: 'PATCH', body: { enabled } });

export const deleteSchedule = (base: string, token: string, id: string) =>
  hubRequest<unknown>(base, token, schedulePath(id), { method: 'DELETE' });

export const runScheduleNow = (base: string, token: string, id: string) =>
  hubRequest<unknown>(base, token, schedulePath(id) + '/run', { method: 'POST' });

export const listScheduleRuns = <R = unknown>(base: string, token: string, id: string, limit = 20) =>
  hubRequest<{ items: R[] }>(base, token, schedulePath(id) + '/runs' + buildQuery({ limit: clampInt(limit, 20, 1, 200) }));

export const getScheduleTargets = (base: string, token: string, id: string) =>
  hubRequest<{ nodeIds: string[] }>(base, token, schedulePath(id) + '/targets');

export const listJobs = <J = unknown>(base: string, token: string, opts: { status?: string; limit?: number; offset?: number } = {}) =>
  hubRequest<{ items: J[]; counts: JobCounts }>(
    base,
    token,
    '/api/hub/jobs' +
      buildQuery({
        status: opts.status === 'all' ? undefined : opts.status,
        limit: clampInt(opts.limit, 50, 1, 200),
        offset: clampInt(opts.offset, 0, 0),
      }),
  );

export const createJobs = <J = unknown>(base: string, token: string, items: unknown[]) =>
  hubRequest<{ items: J[] }>(base, token, '/api/hub/jobs', { method: 'POST', body: { items } });

export const cancelJob = (base: string, token: string, id: string) =>
  hubRequest<unknown>(base, token, '/api/hub/jobs/' + seg(id) + '/cancel', { method: 'POST' });

export const retryJob = (base: string, token: string, id: string) =>
  hubRequest<unknown>(base, token, '/api/hub/jobs/' + seg(id) + '/retry', { method: 'POST' });
