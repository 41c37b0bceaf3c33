import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthContext, type AuthValue } from '../../context/auth/authContext';
import { PinsProvider } from '../../context/layout/PinsProvider';
import { I18nProvider } from '../../i18n';
import { getPins, savePins } from '../../lib/hub/accountApi';
import type { RealtimeEvent } from '../../lib/hub/realtime';
import { HubRealtimeContext, type HubRealtimeValue } from '../../lib/hub/realtimeContext';
import { saveHubSession, setHubToken } from '../../lib/hub/session';
import type { HubPins, HubTask, HubTaskPage, HubUser } from '../../lib/hub/types';
import { listHubTasks } from '../../lib/hub/workApi';
import { TasksTab, type TaskFilter } from './TasksTab';

// The chats tab on a fake Hub client and realtime channel, with the real pins provider, on fake timers.

vi.mock('../../lib/hub/workApi', () => ({ listHubTasks: vi.fn() }));
vi.mock('../../lib/hub/accountApi', () => ({ getPins: vi.fn(), savePins: vi.fn() }));
vi.mock('../../context/router', async (importOriginal) => ({ ...(await importOriginal<object>()), navigate: vi.fn() }));
const { navigate } = await import('../../context/router');

const tasksApi = vi.mocked(listHubTasks);

const task = (sessionId: string, over: Partial<HubTask> = {}): HubTask => ({
  fleetId: 'f1',
  nodeId: 'n1',
  nodeLabel: 'Desk',
  projectId: 'p1',
  projectName: 'Web',
  sessionId,
  name: 'Chat ' + sessionId,
  status: 'completed',
  online: true,
  lastUserMessage: null,
  lastCompletedAt: null,
  ...over,
});
const pageOf = (items: HubTask[], total = items.length): HubTaskPage => ({ items, total, counts: { all: total, running: 0, waiting: 0, error: 0, completed: total } });

let pins: HubPins;
let listeners: Set<(e: RealtimeEvent) => void>;
let showNodes: ReturnType<typeof vi.fn<() => void>>;
let pinError: ReturnType<typeof vi.fn<(e: unknown) => void>>;

function realtime(connected: boolean): HubRealtimeValue {
  return {
    connected,
    fleets: [],
    resync: async () => {},
    subscribe: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    addTopics: () => {},
  };
}

function Host({ deviceCount = 1, initialPage = 0 }: { deviceCount?: number; initialPage?: number }) {
  const [filter, setFilter] = useState<TaskFilter>('all');
  const [page, setPage] = useState(initialPage);
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [answer, setAnswer] = useState<HubTaskPage | null>(null);
  const [error, setError] = useState('');
  const state = { filter, setFilter, page, setPage, search, setSearch, query, setQuery, answer, setAnswer, error, setError };
  return <TasksTab active deviceCount={deviceCount} counts={answer?.counts ?? { all: 0, running: 0, waiting: 0, error: 0, completed: 0 }} state={state} onShowNodes={showNodes} onPinError={pinError} />;
}

const alice = { user: { id: 'u1' } as HubUser } as AuthValue;
function mount(props: Parameters<typeof Host>[0] = {}, connected = true) {
  const ui = (rt: HubRealtimeValue) => (
    <I18nProvider>
      <AuthContext.Provider value={alice}>
        <PinsProvider>
          <HubRealtimeContext.Provider value={rt}>
            <Host {...props} />
          </HubRealtimeContext.Provider>
        </PinsProvider>
      </AuthContext.Provider>
    </I18nProvider>
  );
  const view = render(ui(realtime(connected)));
  return { ...view, reconnect: (c: boolean) => view.rerender(ui(realtime(c))) };
}

const flush = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const lastQuery = () => tasksApi.mock.calls.at(-1)?.[2];
const emit = (e: RealtimeEvent) => act(() => listeners.forEach((l) => l(e)));
const notify: RealtimeEvent = { kind: 'nodeNotify', notify: { fleetId: 'f1', nodeId: 'n1', payload: { kind: 'x' } as never } };
const rowIds = () => [...document.querySelectorAll('.ws-task-row')].map((r) => r.getAttribute('data-session'));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
  listeners = new Set();
  showNodes = vi.fn<() => void>();
  pinError = vi.fn<(e: unknown) => void>();
  pins = { nodes: [], projects: [], tasks: [] };
  vi.mocked(getPins).mockReset().mockImplementation(async () => pins);
  vi.mocked(savePins).mockReset().mockImplementation(async (_b, _t, p) => p);
  vi.mocked(navigate).mockReset();
  tasksApi.mockReset().mockResolvedValue(pageOf([task('a')]));
});
afterEach(() => {
  cleanup();
  setHubToken(null);
  vi.useRealTimers();
});

describe('requests', () => {
  it('three quick letters send one request 250 ms after the last, from the first page', async () => {
    mount({}, true);
    await flush();
    expect(tasksApi).toHaveBeenCalledTimes(1);
    const box = screen.getByRole('textbox', { name: 'Filter chats' });
    for (const text of ['d', 'de', 'dep ']) {
      fireEvent.change(box, { target: { value: text } });
      await flush(100);
    }
    expect(tasksApi).toHaveBeenCalledTimes(1);
    await flush(150);
    expect(tasksApi).toHaveBeenCalledTimes(2);
    expect(lastQuery()).toEqual({ limit: 100, offset: 0, status: 'all', q: 'dep' });
  });

  it('a page beyond the end lands on the last page that has chats', async () => {
    tasksApi.mockResolvedValueOnce(pageOf([], 150)).mockResolvedValue(pageOf([task('x')], 150));
    mount({ initialPage: 2 });
    await flush();
    expect(tasksApi.mock.calls.map((c) => c[2]?.offset)).toEqual([200, 100]);
    expect(rowIds()).toEqual(['x']);
    expect(screen.getByText('150 total, showing 101–150')).toBeTruthy();
  });

  it('twenty realtime events within a second cost one request, 1.5 s after the first', async () => {
    mount();
    await flush();
    for (let i = 0; i < 20; i++) {
      emit(notify);
      await flush(50);
    }
    expect(tasksApi).toHaveBeenCalledTimes(1);
    await flush(499);
    expect(tasksApi).toHaveBeenCalledTimes(1);
    await flush(1);
    expect(tasksApi).toHaveBeenCalledTimes(2);
    emit({ kind: 'notification', notification: {} });
    await flush(2000);
    expect(tasksApi).toHaveBeenCalledTimes(2);
  });

  it('a refresh pending when the channel reconnects is dropped', async () => {
    const view = mount({}, false);
    await flush();
    emit(notify);
    view.reconnect(true);
    await flush(2000);
    expect(tasksApi).toHaveBeenCalledTimes(1);
  });

  it('a slower older answer never replaces a newer one; a failure keeps the list with a retry', async () => {
    let late!: () => void;
    mount();
    await flush();
    tasksApi.mockImplementationOnce(() => new Promise((r) => (late = () => r(pageOf([task('old')])))));
    tasksApi.mockResolvedValueOnce(pageOf([task('new')]));
    fireEvent.click(document.querySelector('[data-filter="error"]')!);
    await flush();
    fireEvent.click(document.querySelector('[data-filter="completed"]')!);
    await flush();
    late();
    await flush();
    expect(rowIds()).toEqual(['new']);
    tasksApi.mockRejectedValueOnce(Object.assign(new Error('Hub down'), { code: 'internal' }));
    fireEvent.click(document.querySelector('[data-filter="all"]')!);
    await flush();
    expect(screen.getByRole('alert').textContent).toContain('Hub down');
    expect(rowIds()).toEqual(['new']);
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await flush();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(lastQuery()?.status).toBe('all');
  });
});

describe('list', () => {
  it('pinned chats come first; the pin button does not open the chat, a row does', async () => {
    pins = { nodes: [], projects: [], tasks: ['f1/n1/p1/c'] };
    tasksApi.mockResolvedValue(pageOf([task('a'), task('b'), task('c')]));
    mount();
    await flush();
    expect(rowIds()).toEqual(['c', 'a', 'b']);
    fireEvent.click(document.querySelectorAll('.pin-btn')[1]!);
    await flush();
    // Pinned rows keep the Hub's order among themselves.
    expect(rowIds()).toEqual(['a', 'c', 'b']);
    expect(navigate).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Chat a'));
    expect(navigate).toHaveBeenCalledWith('/fleets/f1/nodes/n1/sessions/p/p1/s/a');
  });

  it('a pin that cannot be saved is undone and reported to the page', async () => {
    tasksApi.mockResolvedValue(pageOf([task('a'), task('b')]));
    vi.mocked(savePins).mockRejectedValue(new Error('save failed'));
    mount();
    await flush();
    fireEvent.click(document.querySelectorAll('.pin-btn')[1]!);
    await flush();
    expect(rowIds()).toEqual(['a', 'b']);
    expect(pinError).toHaveBeenCalledWith(expect.objectContaining({ message: 'save failed' }));
  });

  it('a stopped chat has a neutral tag and a plain dot; an unknown status shows its text; no name reads untitled', async () => {
    tasksApi.mockResolvedValue(pageOf([task('s', { status: 'stopped' }), task('u', { status: 'paused', name: null }), task('r', { status: 'running' })]));
    mount();
    await flush();
    const row = (id: string) => document.querySelector(`[data-session="${id}"]`)!;
    expect(row('s').querySelector('.ws-tag')!.className).toBe('ws-tag');
    expect(row('s').querySelector('.ws-tag')!.textContent).toBe('Stopped');
    expect(row('s').querySelector('.ws-dot')).toBeTruthy();
    expect(row('u').querySelector('.ws-tag')!.textContent).toBe('paused');
    expect(row('u').textContent).toContain('Untitled chat');
    expect(row('r').querySelector('.ws-tag-run')).toBeTruthy();
    expect(row('r').querySelector('.cq-status-dot-running')).toBeTruthy();
  });

  it.each([
    ['no chats at all: offers the devices tab', 'all', '', 1, 'No chats yet — start a new one.', 'Devices'],
    ['no chats and no devices: no button', 'all', '', 0, 'No chats yet — start a new one.', null],
    ['no match for a filter: back to all', 'error', '', 1, 'No chats match the filter', 'Clear filter'],
    ['no match for a search: clears it', 'all', 'zzz', 1, 'No matches', 'Clear filter'],
  ])('%s', async (_name, filter, search, deviceCount, text, button) => {
    tasksApi.mockResolvedValue(pageOf([]));
    mount({ deviceCount });
    await flush();
    if (filter !== 'all') fireEvent.click(document.querySelector(`[data-filter="${filter}"]`)!);
    if (search) fireEvent.change(screen.getByRole('textbox', { name: 'Filter chats' }), { target: { value: search } });
    await flush(300);
    const empty = document.querySelector('.empty')!;
    expect(empty.querySelector('.empty-text')!.textContent).toBe(text);
    const action = empty.querySelector('.empty-action button');
    expect(action?.textContent ?? null).toBe(button);
    if (!action) return;
    fireEvent.click(action);
    await flush(300);
    if (button === 'Devices') expect(showNodes).toHaveBeenCalled();
    else if (search) expect((screen.getByRole('textbox', { name: 'Filter chats' }) as HTMLInputElement).value).toBe('');
    else expect(document.querySelector('[data-filter="all"]')!.getAttribute('aria-pressed')).toBe('true');
  });

  it('the pager moves a page at a time and stops at both ends', async () => {
    tasksApi.mockImplementation(async (_b, _t, o) => pageOf([task('p' + (o?.offset ?? 0))], 250));
    mount();
    await flush();
    const prev = screen.getByRole('button', { name: 'Prev' }) as HTMLButtonElement;
    const next = screen.getByRole('button', { name: 'Next' }) as HTMLButtonElement;
    expect(prev.disabled).toBe(true);
    fireEvent.click(next);
    await flush();
    fireEvent.click(next);
    await flush();
    expect(screen.getByText('Page 3 / 3')).toBeTruthy();
    expect(screen.getByText('250 total, showing 201–250')).toBeTruthy();
    expect(next.disabled).toBe(true);
    expect(lastQuery()?.offset).toBe(200);
  });
});
