import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NodeNotification } from '../lib/node';

// The node client is the platform edge here: a fake that answers reloads on demand and hands out the
// notification listener.
const fake = vi.hoisted(() => ({
  reloads: [] as Array<(list: unknown[]) => void>,
  notify: null as ((n: NodeNotification) => void) | null,
  opened: null as (() => void) | null,
}));
vi.mock('../lib/node', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  createNodeClient: () => ({
    listSessionStates: () => new Promise((resolve) => fake.reloads.push(resolve)),
    subscribeNotify: (fn: (n: NodeNotification) => void, onOpen?: () => void) => {
      fake.notify = fn;
      fake.opened = onOpen ?? null;
      return () => (fake.notify = null);
    },
  }),
}));

import { I18nProvider } from '../i18n';
import { useBubbleSessions } from './useBubbleSessions';

const w = window as unknown as Record<string, unknown>;
const wrapper = ({ children }: { children: ReactNode }) => <I18nProvider>{children}</I18nProvider>;
const row = (sessionId: string, status: string, name: string | null = null) => ({ sessionId, projectId: 'p', status, name });

beforeEach(() => {
  fake.reloads = [];
  fake.notify = null;
  fake.opened = null;
  localStorage.setItem('vyagent.portal.lang', 'en');
  w.__VY_HTTP__ = 'http://127.0.0.1:9';
  w.__VY_API_KEY__ = 'key';
  vi.useFakeTimers({ toFake: ['Date'] });
});
afterEach(() => {
  delete w.__VY_HTTP__;
  delete w.__VY_API_KEY__;
  vi.useRealTimers();
});

describe('useBubbleSessions', () => {
  it('loads the local chats, follows notifications and drops a reload answer that a notification overtook', async () => {
    const notices: string[] = [];
    const { result } = renderHook(() => useBubbleSessions((t) => notices.push(t)), { wrapper });
    expect(fake.reloads).toHaveLength(1);
    await act(async () => fake.reloads[0]([row('a', 'running', 'Alpha')]));
    expect(result.current.summary.running).toBe(1);

    // An unknown chat asks for a reload; a later status of a known chat makes that answer stale.
    act(() => fake.notify!({ kind: 'session_status', sessionId: 'b', data: { status: 'running' } }));
    expect(fake.reloads).toHaveLength(2);
    act(() => fake.notify!({ kind: 'approval_request', sessionId: 'a', data: {} }));
    await act(async () => fake.reloads[1]([row('a', 'running'), row('b', 'running')]));
    expect([result.current.summary.mode, result.current.summary.waiting, result.current.summary.running]).toEqual(['waiting', 1, 0]);

    // Becoming visible again reloads whole.
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    await act(async () => fake.reloads[2]([row('a', 'completed'), row('b', 'running')]));
    expect(result.current.summary.running).toBe(1);
    expect([...result.current.localSessionIds]).toEqual(['a', 'b']);
    expect(notices).toEqual([]);
  });

  it('announces a completion once within 1.5 s, by the chat name when there is one', async () => {
    const notices: string[] = [];
    renderHook(() => useBubbleSessions((t) => notices.push(t)), { wrapper });
    await act(async () => fake.reloads[0]([row('a', 'running', 'Alpha'), row('b', 'running')]));
    const done = (sessionId: string) => act(() => fake.notify!({ kind: 'turn_completed', sessionId, data: {}, ts: Date.now() }));
    done('a');
    vi.advanceTimersByTime(1_499);
    done('a');
    done('b');
    vi.advanceTimersByTime(1);
    done('a');
    expect(notices).toEqual(['“Alpha” completed', 'Task completed', '“Alpha” completed']);
  });

  it('a stream that (re)opens reloads, and announces the turns that ended while no stream was open', async () => {
    const notices: string[] = [];
    const { result } = renderHook(() => useBubbleSessions((t) => notices.push(t)), { wrapper });
    await act(async () => fake.reloads[0]([row('a', 'running', 'Alpha'), row('b', 'waiting_question'), row('c', 'completed'), row('d', 'running')]));
    act(() => fake.opened!());
    expect(fake.reloads).toHaveLength(2);
    await act(async () =>
      fake.reloads[1]([row('a', 'completed', 'Alpha'), row('b', 'completed'), row('c', 'completed'), row('d', 'error'), row('e', 'completed')]),
    );
    // Only chats seen at work and now completed: not one that was done before, failed, or is new.
    expect(notices).toEqual(['“Alpha” completed', 'Task completed']);
    expect(result.current.summary.error).toBe(1);

    // Its notification arriving as well makes no second notice; an answer a notification overtook announces nothing.
    act(() => fake.notify!({ kind: 'turn_completed', sessionId: 'a', data: {}, ts: Date.now() }));
    act(() => fake.notify!({ kind: 'session_status', sessionId: 'c', data: { status: 'running' } }));
    act(() => fake.opened!());
    act(() => fake.notify!({ kind: 'session_status', sessionId: 'd', data: { status: 'running' } }));
    await act(async () => fake.reloads[2]([row('c', 'completed')]));
    expect(notices).toHaveLength(2);
  });
});
