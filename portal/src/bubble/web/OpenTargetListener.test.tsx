import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HubRealtimeContext, type HubRealtimeValue } from '../../lib/hub/realtimeContext';
import { OpenTargetListener } from './OpenTargetListener';

// The shell is the platform edge: a fake that hands out the "vy://open-target" listener.
const w = window as unknown as Record<string, unknown>;
let emit: ((payload: unknown) => void) | null = null;

function mount(fleets: HubRealtimeValue['fleets']) {
  const value: HubRealtimeValue = { connected: true, fleets, resync: async () => {}, subscribe: () => () => {}, addTopics: () => {} };
  return render(
    <HubRealtimeContext.Provider value={value}>
      <OpenTargetListener />
    </HubRealtimeContext.Provider>,
  );
}

beforeEach(() => {
  window.history.replaceState(null, '', '/');
  w.__VY_SHELL__ = {
    invoke: async () => null,
    listen: (event: string, fn: (p: unknown) => void) => {
      if (event === 'vy://open-target') emit = fn;
      return () => (emit = null);
    },
  };
});
afterEach(() => {
  delete w.__VY_SHELL__;
  localStorage.clear();
  vi.unstubAllGlobals();
});

describe('OpenTargetListener', () => {
  it('navigates to the route of each target and ignores payloads that are no target', async () => {
    mount([{ id: 'f1', nodes: ['n1'] }]);
    await vi.waitFor(() => expect(emit).not.toBeNull());
    await act(async () => emit!({ kind: 'session', nodeId: 'n1', projectId: 'p', sessionId: 's 1' }));
    await vi.waitFor(() => expect(window.location.pathname).toBe('/fleets/f1/nodes/n1/sessions/p/p/s/s%201'));
    await act(async () => emit!({ kind: 'elsewhere' }));
    await act(async () => emit!({ kind: 'workspace' }));
    await vi.waitFor(() => expect(window.location.pathname).toBe('/workspace'));
  });

  it('a later pick wins over one still waiting for the Hub', async () => {
    localStorage.setItem('vyagent.portal.account', JSON.stringify({ baseUrl: 'http://hub.test', token: 't' }));
    let answer: (r: Response) => void = () => {};
    const fetch = vi.fn(() => new Promise<Response>((resolve) => (answer = resolve)));
    vi.stubGlobal('fetch', fetch);
    mount([{ id: 'shared', nodes: ['n-shared'] }]);
    await vi.waitFor(() => expect(emit).not.toBeNull());
    await act(async () => emit!({ kind: 'session', nodeId: 'n-shared', projectId: 'p', sessionId: 'remote' }));
    await vi.waitFor(() => expect(fetch).toHaveBeenCalled());
    await act(async () => emit!({ kind: 'session', nodeId: null, projectId: 'p', sessionId: 'local' }));
    await vi.waitFor(() => expect(window.location.pathname).toBe('/local/sessions/p/p/s/local'));
    await act(async () => answer(new Response(JSON.stringify({ data: { nodeId: 'n-shared', fleetId: 'f9' } }), { status: 200 })));
    await new Promise((r) => setTimeout(r, 20));
    expect(window.location.pathname).toBe('/local/sessions/p/p/s/local');
  });
});
