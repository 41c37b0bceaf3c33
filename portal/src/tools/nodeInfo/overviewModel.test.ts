import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyNotification, countChats, createReloadScheduler, sortChats, type ChatState } from './overviewModel';

const chat = (sessionId: string, status: string, extra: Partial<ChatState> = {}): ChatState => ({
  projectId: 'p1',
  projectName: 'Alpha',
  sessionId,
  name: sessionId.toUpperCase(),
  status,
  ...extra,
});
const list = [chat('a', 'idle'), chat('b', 'running')];
const scope = { projectId: 'p1', projectName: 'Alpha' };
const status = (sessionId: string, s: unknown, extra: Record<string, unknown> = { projectId: 'p1' }) => ({
  kind: 'session_status',
  sessionId,
  data: { status: s },
  ...extra,
});

describe('applyNotification', () => {
  it.each([
    ['"deleted" removes the chat', status('a', 'deleted'), [['b', 'running']], false],
    ['"deleted" of an unknown chat changes nothing', status('zz', 'deleted'), [['a', 'idle'], ['b', 'running']], false],
    ['a new status replaces the old one', status('a', 'completed'), [['a', 'completed'], ['b', 'running']], false],
    ['running also asks for a reload', status('a', 'running'), [['a', 'running'], ['b', 'running']], true],
    ['an unknown chat is appended', status('c', 'waiting_question'), [['a', 'idle'], ['b', 'running'], ['c', 'waiting_question']], false],
    ['the tenant of an older node names the project', status('a', 'error', { tenantId: 'p1' }), [['a', 'error'], ['b', 'running']], false],
    ['a status that is not a text is ignored', status('a', 3), [['a', 'idle'], ['b', 'running']], false],
    ['no project: ignored', status('a', 'error', {}), [['a', 'idle'], ['b', 'running']], false],
    ['turn_completed reloads', { kind: 'turn_completed', projectId: 'p1', sessionId: 'a' }, [['a', 'idle'], ['b', 'running']], true],
    ['turn_stopped reloads', { kind: 'turn_stopped' }, [['a', 'idle'], ['b', 'running']], true],
    ['error reloads', { kind: 'error' }, [['a', 'idle'], ['b', 'running']], true],
    ['other kinds are ignored', { kind: 'approval_request', projectId: 'p1', sessionId: 'a' }, [['a', 'idle'], ['b', 'running']], false],
  ])('%s', (_, n, want, reload) => {
    const effect = applyNotification(list, n, scope);
    expect(effect.list.map((c) => [c.sessionId, c.status])).toEqual(want);
    expect(effect.reload).toBe(reload);
  });

  it('keeps the same list when nothing changed, and names appended chats by the project', () => {
    expect(applyNotification(list, status('b', 'running'), scope).list).toBe(list);
    const own = applyNotification(list, status('c', 'idle'), scope).list.at(-1);
    const other = applyNotification(list, status('d', 'idle', { projectId: 'p2' }), scope).list.at(-1);
    expect([own?.projectName, own?.name, other?.projectName]).toEqual(['Alpha', null, 'p2']);
  });
});

describe('sortChats and countChats', () => {
  it('orders by status, then project name, then chat name or id', () => {
    const rows = [
      chat('x', 'idle'),
      chat('y', 'weird'),
      chat('b2', 'running', { projectName: 'Beta' }),
      chat('a2', 'running', { name: null }),
      chat('q', 'waiting_question'),
      chat('p', 'waiting_approval'),
    ];
    expect(sortChats(rows).map((c) => c.sessionId)).toEqual(['p', 'q', 'a2', 'b2', 'x', 'y']);
  });

  it('counts both waiting statuses as waiting', () => {
    const rows = [chat('a', 'waiting_question'), chat('b', 'waiting_approval'), chat('c', 'error'), chat('d', 'completed'), chat('e', 'running')];
    expect(countChats(rows)).toEqual({ all: 5, running: 1, waiting: 2, error: 1, completed: 1 });
  });
});

describe('createReloadScheduler', () => {
  afterEach(() => vi.useRealTimers());

  it('merges twenty requests within a second into one reload, and a cancelled one never runs', () => {
    vi.useFakeTimers();
    const reload = vi.fn();
    const s = createReloadScheduler(reload);
    for (let i = 0; i < 20; i++) {
      s.request();
      vi.advanceTimersByTime(45);
    }
    vi.advanceTimersByTime(1_000);
    expect(reload).toHaveBeenCalledTimes(1);
    s.request();
    s.cancel();
    vi.advanceTimersByTime(5_000);
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
