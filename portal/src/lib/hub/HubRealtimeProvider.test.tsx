import { act, render, renderHook, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FrameType } from '../gateway/frame';
import { HubRealtimeProvider } from './HubRealtimeProvider';
import type { RealtimeEvent } from './realtime';
import { authOk, credentialAnswer, type FakeHub, fakeSocketFactory, installFakeHub, nodeState, notify, snapshot } from './testing/fakeGateway';
import { useHubRealtime } from './useHubRealtime';
import { useNodeSessions } from './useNodeSessions';

let hub: FakeHub;
beforeEach(() => {
  hub = installFakeHub(() => credentialAnswer(['n1'], Date.now() + 3_600_000));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  hub.restore();
  vi.restoreAllMocks();
});

const info = {
  projects: [{ id: 'p', name: '项目' }],
  sessions: [{ projectId: 'p', sessionId: 's', status: 'running', name: 'chat' }],
};

describe('outside the provider', () => {
  it('useHubRealtime fails with its message and useNodeSessions is empty', () => {
    // React reports the render error before rethrowing it; keep that report out of the test output.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const quiet = (e: ErrorEvent) => e.preventDefault();
    window.addEventListener('error', quiet);
    expect(() => renderHook(() => useHubRealtime())).toThrow('useHubRealtime 必须在 HubRealtimeProvider 内使用');
    window.removeEventListener('error', quiet);
    expect(renderHook(() => useNodeSessions()).result.current.size).toBe(0);
  });
});

describe('HubRealtimeProvider', () => {
  it('keeps chat lists from node information and status updates, and empties everything when disabled', async () => {
    const gw = fakeSocketFactory();
    const seen: RealtimeEvent[] = [];
    const sessionMaps: Array<ReadonlyMap<string, unknown>> = [];
    let view: ReturnType<typeof useHubRealtime> | null = null;

    function Probe() {
      view = useHubRealtime();
      const sessions = useNodeSessions();
      sessionMaps.push(sessions);
      const { subscribe } = view;
      useEffect(() => subscribe((e) => seen.push(e)), [subscribe]);
      return null;
    }
    const tree = (enabled: boolean) => (
      <HubRealtimeProvider baseUrl="https://hub.test" token="tok" enabled={enabled} socketFactory={gw.factory}>
        <Probe />
      </HubRealtimeProvider>
    );

    const { rerender } = render(tree(true));
    await waitFor(() => expect(gw.sockets).toHaveLength(1));
    const s = gw.last();
    act(() => {
      s.open();
      s.deliver(FrameType.AUTH_OK, authOk(true));
      s.deliver(FrameType.SNAPSHOT, snapshot(0, [nodeState('n1', true, info)]));
    });
    expect(view!.connected).toBe(true);
    expect(view!.fleets).toEqual([{ id: 'f1', nodes: ['n1'] }]);
    expect(sessionMaps.at(-1)!.get('n1')).toEqual([
      { projectId: 'p', projectName: '项目', sessionId: 's', name: 'chat', status: 'running', lastUserMessage: null, lastStartedAt: null, lastCompletedAt: null },
    ]);

    act(() => s.deliver(FrameType.NOTIFY, notify({ seq: 1, ts: 1, kind: 'session_status', nodeId: 'n1', projectId: 'p', sessionId: 's', data: { status: 'completed', lastUserMessage: 'done?' } })));
    expect(sessionMaps.at(-1)!.get('n1')).toMatchObject([{ status: 'completed', lastUserMessage: 'done?' }]);

    const before = sessionMaps.at(-1);
    act(() => s.deliver(FrameType.NOTIFY, notify({ seq: 2, ts: 2, kind: 'session_status', nodeId: 'n1', projectId: 'p', sessionId: 'gone', data: { status: 'deleted' } })));
    expect(sessionMaps.at(-1)).toBe(before);
    expect(seen.map((e) => e.kind)).toEqual(['nodeStatus', 'nodeInfo', 'nodeNotify', 'nodeNotify']);

    const streamsBefore = hub.streamCalls;
    rerender(tree(false));
    expect(s.closed).toBe(true);
    expect(view!.connected).toBe(false);
    expect(sessionMaps.at(-1)!.size).toBe(0);
    hub.endStream();
    await new Promise((r) => setTimeout(r, 50));
    expect(hub.streamCalls).toBe(streamsBefore);
  });
});
