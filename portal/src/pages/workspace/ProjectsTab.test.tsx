import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthContext, type AuthValue } from '../../context/auth/authContext';
import { PinsProvider } from '../../context/layout/PinsProvider';
import { I18nProvider } from '../../i18n';
import { getPins, savePins } from '../../lib/hub/accountApi';
import { saveHubSession, setHubToken } from '../../lib/hub/session';
import type { HubPins, HubProject, HubUser, Paged } from '../../lib/hub/types';
import { listHubProjects } from '../../lib/hub/workApi';
import { ProjectsTab } from './ProjectsTab';

// The workspaces tab on a fake Hub client with the real pins provider, on fake timers.

vi.mock('../../lib/hub/workApi', () => ({ listHubProjects: vi.fn() }));
vi.mock('../../lib/hub/accountApi', () => ({ getPins: vi.fn(), savePins: vi.fn() }));
vi.mock('../../context/router', async (importOriginal) => ({ ...(await importOriginal<object>()), navigate: vi.fn() }));
const { navigate } = await import('../../context/router');
const projectsApi = vi.mocked(listHubProjects);

const project = (n: number, over: Partial<HubProject> = {}): HubProject => ({
  projectId: 'p' + n,
  nodeId: 'n1',
  fleetId: 'f1',
  fleetName: 'Lab',
  nodeLabel: 'Desk',
  name: 'Project ' + n,
  online: true,
  workspaceRoot: '/home/me/p' + n,
  running: 0,
  waiting: 0,
  taskCount: 0,
  lastStartedAt: null,
  lastCompletedAt: null,
  tasks: [],
  ...over,
});

/** The Hub's list: `count` workspaces, paged as asked. */
let count: number;
let extra: (p: HubProject) => HubProject;
const hubPage = async (_b: string, _t: string, o: { limit?: number; offset?: number; q?: string } = {}): Promise<Paged<HubProject>> => {
  const all = Array.from({ length: count }, (_, i) => extra(project(i + 1)));
  const matching = o.q ? all.filter((p) => p.name.includes(o.q!)) : all;
  return { items: matching.slice(o.offset ?? 0, (o.offset ?? 0) + (o.limit ?? 20)), total: matching.length };
};

let pins: HubPins;
const alice = { user: { id: 'u1' } as HubUser } as AuthValue;
function mount(props: { active?: boolean; refreshKey?: number } = {}) {
  const ui = (p: typeof props) => (
    <I18nProvider>
      <AuthContext.Provider value={alice}>
        <PinsProvider>
          <ProjectsTab active={p.active ?? true} refreshKey={p.refreshKey} />
        </PinsProvider>
      </AuthContext.Provider>
    </I18nProvider>
  );
  const view = render(ui(props));
  return { ...view, update: (p: typeof props) => view.rerender(ui(p)) };
}

const flush = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const rowIds = () => [...document.querySelectorAll('[data-project]')].map((r) => r.getAttribute('data-project'));
const lastOpts = () => projectsApi.mock.calls.at(-1)?.[2];
const summary = () => document.querySelector('.ws-projects-summary')?.textContent;
// Role queries look at every element under them and at each candidate's styles up the tree: over a page of
// 100 rows with three buttons each, one query of the whole document costs the DOM emulator seconds.
const pager = () => within(document.querySelector<HTMLElement>('.ws-pager')!);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
  count = 3;
  extra = (p) => p;
  pins = { nodes: [], projects: [], tasks: [] };
  vi.mocked(getPins).mockReset().mockImplementation(async () => pins);
  vi.mocked(savePins).mockReset().mockImplementation(async (_b, _t, p) => p);
  vi.mocked(navigate).mockReset();
  projectsApi.mockReset().mockImplementation(hubPage);
});
afterEach(() => {
  cleanup();
  setHubToken(null);
  vi.useRealTimers();
});

describe('loading and paging', () => {
  it('loads only while shown, and again when the host raises the refresh key', async () => {
    const view = mount({ active: false });
    await flush();
    expect(projectsApi).not.toHaveBeenCalled();
    view.update({ active: true });
    await flush();
    expect(lastOpts()).toEqual({ limit: 100, offset: 0, q: '' });
    view.update({ active: true, refreshKey: 1 });
    await flush();
    expect(projectsApi).toHaveBeenCalledTimes(2);
  });

  // 201 workspaces: the last page holds one row. Each row the DOM emulator draws costs time.
  it('201 workspaces in pages of 100: three pages, the last 201–201 with next disabled; a new size returns to page 1', async () => {
    count = 201;
    mount();
    await flush();
    expect(summary()).toBe('201 workspaces, showing 1–100');
    const next = pager().getByRole('button', { name: /Next/ }) as HTMLButtonElement;
    fireEvent.click(next);
    await flush();
    fireEvent.click(next);
    await flush();
    expect(summary()).toBe('201 workspaces, showing 201–201');
    expect(rowIds()).toEqual(['p201']);
    expect(pager().getByText('Page 3 / 3')).toBeTruthy();
    expect(next.disabled).toBe(true);
    fireEvent.click(document.querySelector('.ws-page-size')!.querySelector('button, [role="combobox"]')!);
    fireEvent.click(screen.getByRole('option', { name: '20' }));
    await flush();
    expect(lastOpts()).toEqual({ limit: 20, offset: 0, q: '' });
    expect(summary()).toBe('201 workspaces, showing 1–20');
  });

  // In pages of 20, so that the emulator draws a few dozen rows rather than hundreds.
  it('on page 3 when the workspaces shrink to 30, moves to page 2 and loads it', async () => {
    count = 41;
    const view = mount();
    await flush();
    fireEvent.click(document.querySelector('.ws-page-size')!.querySelector('button, [role="combobox"]')!);
    fireEvent.click(screen.getByRole('option', { name: '20' }));
    await flush();
    fireEvent.click(pager().getByRole('button', { name: /Next/ }));
    await flush();
    fireEvent.click(pager().getByRole('button', { name: /Next/ }));
    await flush();
    expect(summary()).toBe('41 workspaces, showing 41–41');
    count = 30;
    view.update({ active: true, refreshKey: 1 });
    await flush();
    expect(projectsApi.mock.calls.slice(-2).map((c) => c[2])).toEqual([
      { limit: 20, offset: 40, q: '' },
      { limit: 20, offset: 20, q: '' },
    ]);
    expect(summary()).toBe('30 workspaces, showing 21–30');
  });

  it('a filter with blanks is applied trimmed 250 ms after the last key; clearing it reloads the first page', async () => {
    count = 30;
    mount();
    await flush();
    const box = screen.getByRole('textbox', { name: 'Filter workspaces' });
    fireEvent.change(box, { target: { value: ' 2' } });
    await flush(100);
    fireEvent.change(box, { target: { value: ' 22 ' } });
    await flush(249);
    expect(projectsApi).toHaveBeenCalledTimes(1);
    await flush(1);
    expect(lastOpts()).toEqual({ limit: 100, offset: 0, q: '22' });
    expect(rowIds()).toEqual(['p22']);
    fireEvent.change(box, { target: { value: 'zzz' } });
    await flush(250);
    expect(summary()).toBe('0 workspaces, showing 0–0');
    expect(screen.getByText('No matches')).toBeTruthy();
    expect(document.querySelector('.ws-pager')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Clear filter' }));
    await flush(250);
    expect(lastOpts()).toEqual({ limit: 100, offset: 0, q: '' });
    expect(rowIds()).toHaveLength(30);
  });

  it('a failed load keeps the rows with a retry', async () => {
    mount();
    await flush();
    projectsApi.mockRejectedValueOnce(Object.assign(new Error('Hub down'), { code: 'internal' }));
    fireEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toContain('Hub down');
    expect(rowIds()).toEqual(['p1', 'p2', 'p3']);
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await flush();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('rows', () => {
  it('pinned rows at the Hub\'s positions 5 and 2 come first as 2, 5, then the rest in the Hub\'s order', async () => {
    count = 6;
    pins = { nodes: [], projects: ['f1/n1/p5', 'f1/n1/p2'], tasks: [] };
    mount();
    await flush();
    expect(rowIds()).toEqual(['p2', 'p5', 'p1', 'p3', 'p4', 'p6']);
    expect(document.querySelector('[data-project="p2"]')!.classList.contains('ws-pinned')).toBe(true);
  });

  it('a row without a directory or activity shows "-"; open goes to the workspace in the device console', async () => {
    extra = (p) => (p.projectId === 'p1' ? { ...p, workspaceRoot: null } : p);
    mount();
    await flush();
    const row = document.querySelector('[data-project="p1"]')!;
    expect(row.querySelector('.ws-projects-path')!.textContent).toBe('-');
    expect(row.querySelector('.ws-projects-time')!.textContent).toBe('-');
    fireEvent.click(row.querySelector('.btn-primary')!);
    expect(navigate).toHaveBeenCalledWith('/fleets/f1/nodes/n1/sessions/p/p1');
  });
});

describe('chat dialog', () => {
  const chats = Array.from({ length: 10 }, (_, i) => ({ sessionId: 's' + i, name: i === 0 ? '' : 'Chat ' + i, status: i === 0 ? '' : i === 1 ? 'weird' : 'running', lastUserMessage: null, lastCompletedAt: null }));

  it('lists the chats it was given, says how many more exist, and opens one', async () => {
    extra = (p) => (p.projectId === 'p2' ? { ...p, taskCount: 12, running: 8, tasks: chats } : p);
    mount();
    await flush();
    fireEvent.click(document.querySelector('[data-project="p2"]')!.querySelector('.ws-projects-actions button:not(.pin-btn):not(.btn-primary)')!);
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Project 2 · Chat details');
    expect(dialog.textContent).toContain('Showing the first 10 of 12 chats');
    const first = dialog.querySelector('[data-session="s0"]')!;
    expect(first.textContent).toContain('Untitled chat');
    expect(first.querySelector('.ws-tag')!.textContent).toBe('Idle');
    expect(dialog.querySelector('[data-session="s1"] .ws-tag')!.textContent).toBe('weird');
    fireEvent.click(dialog.querySelector('[data-session="s3"]')!);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(navigate).toHaveBeenCalledWith('/fleets/f1/nodes/n1/sessions/p/p2/s/s3');
  });

  it('follows its workspace on reload and closes when the workspace is gone', async () => {
    const view = mount();
    await flush();
    fireEvent.click(document.querySelector('[data-project="p3"]')!.querySelector('.ws-projects-actions button:not(.pin-btn):not(.btn-primary)')!);
    expect(screen.getByRole('dialog').textContent).toContain('No chats in this workspace yet');
    extra = (p) => ({ ...p, name: p.name + ' renamed' });
    view.update({ active: true, refreshKey: 1 });
    await flush();
    expect(screen.getByRole('dialog').textContent).toContain('Project 3 renamed · Chat details');
    count = 2;
    view.update({ active: true, refreshKey: 2 });
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
