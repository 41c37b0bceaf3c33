import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { SEED_USERS, startStandinHub, type StandinHub } from '../../../../testing/standin-hub/index.js';
import { I18nProvider } from '../../i18n';
import { markNotificationsRead } from '../../lib/hub/notifyApi';
import type { NodeSessionSummary } from '../../lib/hub/nodeSessions';
import type { RealtimeEvent } from '../../lib/hub/realtime';
import { HubRealtimeContext, NodeSessionsContext, type HubRealtimeValue } from '../../lib/hub/realtimeContext';
import { getHubToken, saveHubSession, setHubToken } from '../../lib/hub/session';
import type { HubUser } from '../../lib/hub/types';
import { AuthContext, type AuthValue } from '../../context/auth/authContext';
import { NotifyProvider, useNotify, useToasts } from '../../context/notify/NotifyProvider';
import { ToastStack } from './ToastStack';

// The unread counter against the stand-in Hub, the toasts and alerts from a scripted realtime channel.

let hub: StandinHub;
const w = window as unknown as Record<string, unknown>;

beforeAll(async () => {
  hub = await startStandinHub();
});
afterAll(() => hub.stop());
beforeEach(() => {
  hub.reset();
  localStorage.clear();
  setHubToken(null);
  window.history.replaceState(null, '', '/');
  w.__VY_SHELL__ = { invoke: vi.fn().mockResolvedValue(true) };
  vi.spyOn(document, 'hidden', 'get').mockReturnValue(true);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete w.__VY_SHELL__;
});

/** A realtime channel whose events and connection the test drives. */
function fakeRealtime() {
  const listeners = new Set<(e: RealtimeEvent) => void>();
  const resync = vi.fn(() => Promise.resolve());
  const value = (connected: boolean): HubRealtimeValue => ({
    connected,
    fleets: [],
    resync,
    subscribe: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    addTopics: () => {},
  });
  return { value, resync, emit: (e: RealtimeEvent) => listeners.forEach((l) => l(e)) };
}

const signedIn = { user: { id: SEED_USERS.alice.id } as HubUser } as AuthValue;
const sessions = new Map<string, NodeSessionSummary[]>([
  ['n1', [{ sessionId: 's1', projectId: 'p1', name: 'Fix login', status: 'running', lastUserMessage: null } as NodeSessionSummary]],
]);

function mount(rt: ReturnType<typeof fakeRealtime>) {
  let setConnected!: (c: boolean) => void;
  function Harness({ children }: { children: ReactNode }) {
    const [connected, set] = useState(false);
    setConnected = set;
    return (
      <I18nProvider>
        <AuthContext.Provider value={signedIn}>
          <HubRealtimeContext.Provider value={rt.value(connected)}>
            <NodeSessionsContext.Provider value={sessions}>
              <NotifyProvider>
                {children}
                <ToastStack />
              </NotifyProvider>
            </NodeSessionsContext.Provider>
          </HubRealtimeContext.Provider>
        </AuthContext.Provider>
      </I18nProvider>
    );
  }
  const view = renderHook(() => ({ notify: useNotify(), toasts: useToasts() }), { wrapper: Harness });
  return { ...view, setConnected: (c: boolean) => act(() => setConnected(c)) };
}

const nodeEvent = (kind: string, data: unknown, sessionId = 's1'): RealtimeEvent => ({
  kind: 'nodeNotify',
  notify: { fleetId: 'f1', nodeId: 'n1', payload: { kind, sessionId, projectId: '', ts: '', data } },
});

describe('the unread counter', () => {
  it('reads the Hub\'s count, counts notifications as they arrive, and re-reads after an outage or a refresh', async () => {
    saveHubSession(hub.url, hub.tokenFor(SEED_USERS.alice.id));
    const rt = fakeRealtime();
    const { result, setConnected } = mount(rt);
    await waitFor(() => expect(result.current.notify.unread).toBe(2));
    expect(hub.requests.find((r) => r.path === '/api/hub/notifications')?.query).toBe('?limit=1');

    act(() => rt.emit({ kind: 'notification', notification: { id: 'x1', title: 'Device joined', type: 'node_enrolled' } }));
    expect([result.current.notify.unread, result.current.notify.version]).toEqual([3, 1]);
    expect(rt.resync).toHaveBeenCalledTimes(1);

    // The channel came back: the Hub's count wins again.
    setConnected(true);
    await waitFor(() => expect(result.current.notify.unread).toBe(2));

    await markNotificationsRead(hub.url, getHubToken()!, { all: true });
    await act(() => result.current.notify.refresh());
    expect(result.current.notify.unread).toBe(0);

    // A failed refresh keeps the count.
    act(() => rt.emit({ kind: 'notification', notification: { id: 'x2', title: 'again' } }));
    hub.failNext({ path: '/api/hub/notifications', status: 500, count: 3 });
    await act(() => result.current.notify.refresh());
    expect(result.current.notify.unread).toBe(1);
  });

  it('refuses use outside the provider; the toasts do not', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const quiet = (e: ErrorEvent) => e.preventDefault();
    window.addEventListener('error', quiet);
    expect(() => renderHook(() => useNotify())).toThrow('useNotify 必须在 NotifyProvider 内使用');
    window.removeEventListener('error', quiet);
    const { result } = renderHook(() => useToasts());
    expect(result.current.toasts).toEqual([]);
    expect(() => result.current.dismissToast('t1')).not.toThrow();
  });
});

describe('toasts and alerts', () => {
  it('keeps the last three, each for 6 s', async () => {
    vi.useFakeTimers();
    const rt = fakeRealtime();
    const { result } = mount(rt);
    for (const n of [1, 2, 3, 4]) {
      act(() => rt.emit({ kind: 'notification', notification: { id: 'n' + n, title: 'N' + n } }));
      act(() => vi.advanceTimersByTime(1_000));
    }
    expect(result.current.toasts.toasts.map((t) => t.title)).toEqual(['N2', 'N3', 'N4']);
    act(() => vi.advanceTimersByTime(3_000)); // N2 is 6 s old
    expect(result.current.toasts.toasts.map((t) => t.title)).toEqual(['N3', 'N4']);
    act(() => vi.advanceTimersByTime(2_000));
    expect(result.current.toasts.toasts.map((t) => t.title)).toEqual([]);
  });

  it('a node event becomes a toast with the chat\'s name and link and one alert; status changes are dropped', () => {
    const rt = fakeRealtime();
    const invoke = (w.__VY_SHELL__ as { invoke: ReturnType<typeof vi.fn> }).invoke;
    mount(rt);
    act(() => rt.emit(nodeEvent('session_status', { status: 'running' })));
    act(() => rt.emit(nodeEvent('turn_completed', { sessionName: '  Fix   login ', summary: 'All green' })));
    act(() => rt.emit(nodeEvent('turn_completed', { summary: 'twice' })));
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Task completedFix loginAll green', 'Task completedFix logintwice']);
    expect(invoke.mock.calls.filter((c) => c[0] === 'notify_attention')).toEqual([
      ['notify_attention', { title: 'Task completed', body: 'Fix login · All green' }],
    ]);

    fireEvent.keyDown(screen.getAllByRole('button')[0], { key: 'Enter' });
    expect(window.location.pathname).toBe('/fleets/f1/nodes/n1/sessions/p/p1/s/s1');
    expect(screen.getAllByRole('button')).toHaveLength(1);
  });

  it('a kind without its own title is a device notification; a toast without link only goes away', () => {
    const rt = fakeRealtime();
    mount(rt);
    act(() => rt.emit(nodeEvent('custom_kind', { message: 'hello' }, '')));
    act(() => rt.emit({ kind: 'notification', notification: { id: 'h1', title: 'Plain', body: 'no link' } }));
    const status = screen.getAllByRole('status');
    expect(status.map((s) => s.textContent)).toEqual(['Plainno link']);
    expect(screen.getByRole('button').textContent).toContain('Device notification');
    fireEvent.click(status[0]);
    expect(screen.queryAllByRole('status')).toHaveLength(0);
    expect(window.location.pathname).toBe('/');
  });
});

describe('signed out', () => {
  it('counts nothing and listens to nothing', async () => {
    const rt = fakeRealtime();
    const emitted = vi.fn();
    const { result } = renderHook(() => useNotify(), {
      wrapper: ({ children }) => (
        <I18nProvider>
          <AuthContext.Provider value={{ user: null } as AuthValue}>
            <HubRealtimeContext.Provider value={{ ...rt.value(true), subscribe: (l) => (emitted(l), () => {}) }}>
              <NotifyProvider>{children}</NotifyProvider>
            </HubRealtimeContext.Provider>
          </AuthContext.Provider>
        </I18nProvider>
      ),
    });
    expect(result.current.unread).toBe(0);
    expect(emitted).not.toHaveBeenCalled();
  });
});

it('ToastStack renders nothing without toasts', () => {
  const { container } = render(
    <I18nProvider>
      <ToastStack />
    </I18nProvider>,
  );
  expect(container.innerHTML).toBe('');
});
