import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { listFleetNodes, listFleets } from '../../lib/hub/fleetApi';
import { saveHubSession, setHubToken } from '../../lib/hub/session';
import type { FleetNode, JobCounts } from '../../lib/hub/types';
import { createJobs, listJobs } from '../../lib/hub/workApi';
import { JobsPage } from './JobsPage';
import type { Job, JobStatus } from './jobsModel';

// The page on a fake Hub client and fake timers: the polling cycle and its back-off, answers of an
// earlier filter, load-more, and what a submit sends or refuses.

vi.mock('../../lib/hub/fleetApi', () => ({ listFleets: vi.fn(), listFleetNodes: vi.fn() }));
vi.mock('../../lib/hub/workApi', () => ({ listJobs: vi.fn(), createJobs: vi.fn(), cancelJob: vi.fn(), retryJob: vi.fn() }));

const jobsApi = vi.mocked(listJobs);
const createApi = vi.mocked(createJobs);

const job = (id: string, status: JobStatus, over: Partial<Job> = {}): Job => ({
  id,
  status,
  title: 'task ' + id,
  spec: { kind: 'script', projectId: 'p' },
  nodeId: 'n1',
  createdAt: '2026-01-01T10:00:00Z',
  attempts: 1,
  ...over,
});
const counts = (over: Partial<JobCounts> = {}): JobCounts => ({ queued: 0, running: 0, done: 0, failed: 0, cancelled: 0, ...over });
const device = (nodeId: string, label: string): FleetNode => ({
  nodeId,
  label,
  online: true,
  platform: 'linux',
  version: '1',
  ip: '',
  lastStartedAt: null,
  projects: [{ id: 'p', name: 'P' }],
  totals: { projects: 1, running: 0, waiting: 0 },
  sessions: [],
});

const flush = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const loads = () => jobsApi.mock.calls.length;
const rows = () => [...document.querySelectorAll('.sched-item')].map((e) => e.getAttribute('data-job'));

function mount() {
  return render(
    <I18nProvider>
      <JobsPage />
    </I18nProvider>,
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
  vi.mocked(listFleets).mockReset().mockResolvedValue([{ id: 'f1', name: 'G', ungrouped: true, nodeCount: 2 }]);
  vi.mocked(listFleetNodes).mockReset().mockResolvedValue([device('n1', 'desk'), device('n2', 'lab')]);
  jobsApi.mockReset();
  createApi.mockReset();
});
afterEach(() => {
  cleanup();
  setHubToken(null);
  vi.useRealTimers();
});

describe('polling', () => {
  it('loads every 4 s while a job waits, backs off 8, 16, 32 s after failures, and stops once nothing is in progress', async () => {
    jobsApi.mockResolvedValue({ items: [job('a', 'queued')], counts: counts({ queued: 1 }) });
    mount();
    await flush();
    expect(loads()).toBe(1);
    await flush(3999);
    expect(loads()).toBe(1);
    await flush(1);
    expect(loads()).toBe(2);

    jobsApi.mockRejectedValue(new Error('offline'));
    const at: number[] = [];
    for (let i = 0; i < 4; i++) {
      const before = loads();
      let waited = 0;
      while (loads() === before) {
        await flush(1000);
        waited += 1000;
      }
      at.push(waited);
    }
    expect(at).toEqual([4000, 8000, 16000, 32000]);
    expect(screen.getByText('task a')).toBeTruthy(); // the jobs stay under the error line
    expect(document.querySelector('.msg-err')?.textContent).toBeTruthy();

    jobsApi.mockResolvedValue({ items: [job('a', 'done')], counts: counts({ done: 1 }) });
    await flush(32000);
    const settled = loads();
    expect(document.querySelector('.msg-err')).toBeNull();
    await flush(120_000);
    expect(loads()).toBe(settled);
  });

  it('never lets a slow answer of the previous filter replace the new filter\'s list', async () => {
    jobsApi.mockResolvedValue({ items: [job('a', 'done')], counts: counts({ done: 1, failed: 1 }) });
    mount();
    await flush();
    let answerFailed: (v: Awaited<ReturnType<typeof listJobs>>) => void = () => {};
    jobsApi.mockImplementationOnce(() => new Promise((r) => (answerFailed = r as typeof answerFailed)));
    fireEvent.click(document.querySelector('[data-filter="failed"]')!);
    await flush();
    fireEvent.click(document.querySelector('[data-filter="done"]')!);
    await flush();
    expect(jobsApi.mock.calls.map((c) => c[2]?.status)).toEqual(['all', 'failed', 'done']);
    expect(rows()).toEqual(['a']);
    answerFailed({ items: [job('q', 'queued')], counts: counts({ queued: 1 }) });
    await flush(10_000);
    expect(rows()).toEqual(['a']);
    expect(loads()).toBe(3); // nor does it start a poll of its own
  });
});

it('load more asks for the page after the shown jobs and disappears when that page is empty', async () => {
  const done = Array.from({ length: 5 }, (_, i) => job('d' + i, 'done'));
  jobsApi.mockResolvedValue({ items: done, counts: counts({ done: 5, failed: 15 }) });
  mount();
  await flush();
  fireEvent.click(document.querySelector('[data-filter="done"]')!);
  await flush();
  const more = screen.getByText('Load more (15 remaining)');
  jobsApi.mockResolvedValueOnce({ items: [], counts: counts({ done: 5, failed: 15 }) });
  fireEvent.click(more);
  await flush();
  expect(jobsApi.mock.lastCall![2]).toEqual({ status: 'done', limit: 200, offset: 5 });
  expect(screen.queryByText(/Load more/)).toBeNull();
  expect(rows()).toHaveLength(5);
});

describe('submit', () => {
  const type = (name: string, value: string) => {
    const el = document.querySelector(`[name="${name}"]`) as HTMLInputElement;
    fireEvent.change(el, { target: { value } });
  };
  const submit = () => fireEvent.click(document.querySelector('.job-submit button')!);

  it('names the bad line and sends nothing; a good batch is sent, clears the lines and is followed until done', async () => {
    jobsApi.mockResolvedValue({ items: [], counts: counts() });
    mount();
    await flush();
    type('nodeId', 'n1');
    type('projectId', 'p');
    type('lines', 'ls\n\n@nosuch x');
    submit();
    await flush();
    expect(screen.getByText('Line 3: no node named "nosuch" — use the node id or drop the leading @')).toBeTruthy();
    expect(createApi).not.toHaveBeenCalled();

    createApi.mockResolvedValue({ items: [{}, {}] });
    type('lines', 'ls\n@lab:w2 make');
    submit();
    jobsApi.mockResolvedValue({ items: [job('a', 'queued'), job('b', 'queued')], counts: counts({ queued: 2 }) });
    await flush();
    expect(createApi.mock.calls[0]![2]).toEqual([
      { nodeId: 'n1', kind: 'script', projectId: 'p', command: 'ls' },
      { nodeId: 'n2', kind: 'script', projectId: 'w2', command: 'make' },
    ]);
    expect(screen.getByText('Submitted 2 jobs, waiting for a node to claim them')).toBeTruthy();
    expect((document.querySelector('[name="lines"]') as HTMLTextAreaElement).value).toBe('');
    expect((document.querySelector('[name="projectId"]') as HTMLInputElement).value).toBe('p');

    // The cycle had ended on an empty queue; the new jobs bring polling back until they finish.
    const after = loads();
    jobsApi.mockResolvedValue({ items: [job('a', 'done'), job('b', 'failed')], counts: counts({ done: 1, failed: 1 }) });
    await flush(4000);
    expect(loads()).toBe(after + 1);
    await flush(20_000);
    expect(loads()).toBe(after + 1);
  });

  it('offers the chat of an AI job only when its device is in the user\'s groups', async () => {
    jobsApi.mockResolvedValue({
      items: [
        job('own', 'done', { spec: { kind: 'ai', projectId: 'p' }, claimedBy: 'n2', sessionId: 's1' }),
        job('foreign', 'done', { spec: { kind: 'ai', projectId: 'p' }, nodeId: 'n_shared', sessionId: 's2' }),
        job('plain', 'done'),
      ],
      counts: counts({ done: 3 }),
    });
    mount();
    await flush();
    const chatButtons = [...document.querySelectorAll('.sched-item')].map((r) => r.textContent!.includes('Open chat'));
    expect(chatButtons).toEqual([true, false, false]);
  });
});
