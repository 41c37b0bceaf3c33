// A node client for component tests: the test sets the chat's state, pushes events and notifications, and
// sees every call the view makes.

import { vi } from 'vitest';
import type { EventsPage, NodeClient, NodeNotification, SessionEvent, SessionState } from '../../../lib/node';

const data = (e: SessionEvent) => (e.data ?? {}) as Record<string, unknown>;

export function fakeChatClient(initial: Partial<SessionState> = {}) {
  let state: SessionState = { sessionId: 's1', status: 'idle', model: 'm1', approvals: [], questions: [], pendingSteers: [], seq: 0, ...initial };
  const stored: SessionEvent[] = [];
  const streams = new Set<(e: SessionEvent) => void>();
  const notifyListeners = new Set<(n: NodeNotification) => void>();
  let seq = 0;

  const client = {
    descriptor: { id: 'n', label: 'n', mode: 'http', endpoint: 'http://x', managed: true, admin: true },
    getState: vi.fn(async () => structuredClone(state)),
    getEvents: vi.fn(async (): Promise<EventsPage> => ({ events: stored.slice(), hasMore: false, latestSeq: seq, earliestSeq: 1 })),
    // Like the real client: what was stored after `since` first, then the live events.
    streamEvents: vi.fn((_p: string, _s: string, onEvent: (e: SessionEvent) => void, _c?: unknown, options: { since?: number } = {}) => {
      const since = options.since ?? 0;
      const missed = stored.filter((e) => e.seq > since);
      streams.add(onEvent);
      queueMicrotask(() => missed.forEach(onEvent));
      return () => streams.delete(onEvent);
    }),
    subscribeNotify: vi.fn((listener: (n: NodeNotification) => void) => {
      notifyListeners.add(listener);
      return () => notifyListeners.delete(listener);
    }),
    // A message for a running turn is queued as steering, as the node does.
    submitTurn: vi.fn(async (_p: string, _s: string, input: string) => {
      if (['running', 'waiting_approval', 'waiting_question'].includes(String(state.status))) {
        state = { ...state, pendingSteers: [...(state.pendingSteers ?? []), input] };
      }
    }),
    unsteer: vi.fn(async () => []),
    interrupt: vi.fn(async () => undefined),
    resume: vi.fn(async () => undefined),
    answerApproval: vi.fn(async () => undefined),
    answerQuestion: vi.fn(async () => undefined),
    readSessionAttachment: vi.fn(async () => ({ name: 'a.png', mimeType: 'image/png', base64: 'AAAA' })),
    getNodeLlm: vi.fn(async () => ({ providers: [{ id: 'p', hasApiKey: true }] })),
    setSessionLang: vi.fn(async () => undefined),
    getLlmBalance: vi.fn(async (): Promise<Record<string, unknown>> => ({ available: 0, reserved: 0, topupUrl: '', reason: '' })),
    listShellTasks: vi.fn(async (): Promise<unknown[]> => []),
    killShellTask: vi.fn(async () => ({ killed: true })),
  };

  return {
    client: client as unknown as NodeClient,
    mock: client,
    /** Appends events to the chat (stored and streamed); answers them. */
    emit(...list: Array<[type: string, data?: Record<string, unknown>]>): SessionEvent[] {
      const made = list.map(([type, data = {}]) => ({ sessionId: 's1', seq: ++seq, ts: new Date(Date.UTC(2025, 0, 1, 9) + seq * 1000).toISOString(), type, data }));
      stored.push(...made);
      for (const e of made) {
        if (e.type === 'queue_steering') state = { ...state, pendingSteers: (state.pendingSteers ?? []).filter((t) => t !== data(e).text) };
        for (const s of [...streams]) s(e);
      }
      return made;
    },
    /** Changes the chat's state and pushes it as the node does. */
    setState(patch: Partial<SessionState>) {
      state = { ...state, ...patch, seq };
      for (const l of [...notifyListeners]) l({ kind: 'session_snapshot', sessionId: 's1', projectId: 'p1', data: { state: structuredClone(state) } });
    },
    notify(n: NodeNotification) {
      for (const l of [...notifyListeners]) l(n);
    },
  };
}
