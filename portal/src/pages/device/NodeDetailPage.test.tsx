import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { getFleetNode, leaveSharedNode, listFleets, listNodeGrants } from '../../lib/hub/fleetApi';
import type { RealtimeEvent } from '../../lib/hub/realtime';
import { HubRealtimeContext, type HubRealtimeValue } from '../../lib/hub/realtimeContext';
import { saveHubSession } from '../../lib/hub/session';
import type { FleetNode } from '../../lib/hub/types';
import { AuthContext, type AuthValue } from '../../context/auth/authContext';
import { readRecentSessions, RECENT_SESSIONS_KEY } from '../../context/recentSessions';
import type { NodeConsoleProps } from '../../console/frame/NodeConsole';
import { NodeDetailPage } from './NodeDetailPage';

// The device page on a fake Hub client, a fake realtime channel and a console that only records what it is
// given: the route's ids, the chat named in the path, owner and recipient, the delayed offline notice, and
// what failures leave on screen.

vi.mock('../../lib/hub/fleetApi', () => ({
  getFleetNode: vi.fn(),
  listFleets: vi.fn(),
  listNodeGrants: vi.fn(),
  leaveSharedNode: vi.fn(),
  renameFleetNode: vi.fn(),
  moveFleetNode: vi.fn(),
  listFleetNodes: vi.fn(),
}));
const fakeClient = { descriptor: { id: 'box7' } };
vi.mock('../common/useRemoteNodeClient', () => ({ useRemoteNodeClient: () => fakeClient }));
let consoleProps: NodeConsoleProps | null = null;
vi.mock('../../console/frame/NodeConsole', () => ({
  NodeConsole: (p: NodeConsoleProps) => {
    consoleProps = p;
    return <div data-testid="console">{p.headerExtra}</div>;
  },
}));
vi.mock('../../console/composer', () => ({ useChatComposer: () => () => null }));
vi.mock('../../console/switcher/ConsoleSwitcher', () => ({ ConsoleSwitcher: () => null }));
vi.mock('../devices/NodeShareDialog', () => ({ NodeShareDialog: () => <div data-testid="share-dialog" /> }));
vi.mock('../devices/NodeActivityDialog', () => ({ NodeActivityDialog: () => <div data-testid="activity-dialog" /> }));

const nodeApi = vi.mocked(getFleetNode);
const fleetsApi = vi.mocked(listFleets);
const grantsApi = vi.mocked(listNodeGrants);
const leaveApi = vi.mocked(leaveSharedNode);

const record = (over: Partial<FleetNode> = {}): FleetNode => ({
  nodeId: 'box7',
  label: 'Box Seven',
  online: true,
  platform: 'linux',
  version: '1',
  ip: '',
  lastStartedAt: null,
  projects: [
    { id: 'p1', name: 'Alpha' },
    { id: 'p2', name: 'Beta' },
  ],
  totals: { projects: 2, running: 0, waiting: 0 },
  sessions: [{ sessionId: 'abc', projectId: 'p2', name: 'Fix the build', status: '', lastStartedAt: null, lastCompletedAt: null }],
  fleetName: 'Group one',
  ...over,
});

const RECIPIENT = { role: 'operator' as const, ownerId: 'u_bob', ownerLabel: 'Bob', expiresAt: null };

function fakeRealtime() {
  const listeners = new Set<(e: RealtimeEvent) => void>();
  const value: HubRealtimeValue = {
    connected: true,
    fleets: [],
    resync: async () => {},
    subscribe: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    addTopics: () => {},
  };
  return { value, emit: (e: RealtimeEvent) => act(() => listeners.forEach((l) => l(e))) };
}
const status = (nodeId: string, online: boolean): RealtimeEvent => ({ kind: 'nodeStatus', status: { fleetId: 'other', nodeId, online } });

const auth = { user: { id: 'u_alice' } } as unknown as AuthValue;
const settle = () => act(async () => {
  for (let i = 0; i < 6; i++) await Promise.resolve();
});

async function open(path: string, fleetSegment = 'g1', nodeSegment = 'box7') {
  window.history.replaceState(null, '', path);
  const realtime = fakeRealtime();
  render(
    <I18nProvider>
      <AuthContext.Provider value={auth}>
        <HubRealtimeContext.Provider value={realtime.value}>
          <NodeDetailPage fleetSegment={fleetSegment} nodeSegment={nodeSegment} />
        </HubRealtimeContext.Provider>
      </AuthContext.Provider>
    </I18nProvider>,
  );
  await settle();
  return realtime;
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  saveHubSession('http://hub.test', 'tok');
  consoleProps = null;
  nodeApi.mockReset().mockResolvedValue(record());
  fleetsApi.mockReset().mockResolvedValue([{ id: 'g1', name: 'Group one', ungrouped: false, nodeCount: 1 }] as never);
  grantsApi.mockReset().mockResolvedValue([{ id: 'gr1', toUser: { id: 'u_carol', label: 'Carol' } }] as never);
  leaveApi.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('NodeDetailPage', () => {
  it('decodes the route ids once for the Hub and keeps the route as it stands for the console', async () => {
    await open('/fleets/g%201/nodes/box%2F7/files', 'g%201', 'box%2F7');
    expect(nodeApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'g 1', 'box/7');
    expect(consoleProps?.nav).toEqual({ panel: 'files' });
    expect(consoleProps?.nodeGroupId).toBe('g 1');
  });

  it.each([
    ['a listed chat gains its workspace and joins the recent chats', '/fleets/g1/nodes/box7/sessions/s/abc', '/fleets/g1/nodes/box7/sessions/p/p2/s/abc', 1],
    ['an unknown chat leaves the path and records nothing', '/fleets/g1/nodes/box7/sessions/s/zzz', '/fleets/g1/nodes/box7/sessions/s/zzz', 0],
  ])('%s', async (_name, path, after, recent) => {
    await open(path);
    expect(window.location.pathname).toBe(after);
    const stored = readRecentSessions();
    expect(stored).toHaveLength(recent);
    if (recent) expect(stored[0]).toMatchObject({ fleetId: 'g1', nodeId: 'box7', nodeLabel: 'Box Seven', projectId: 'p2', projectName: 'Beta', sessionId: 'abc', sessionName: 'Fix the build' });
    localStorage.removeItem(RECENT_SESSIONS_KEY);
  });

  it('an owner gets rename, move, sharing and the grant names; the record and groups load once', async () => {
    await open('/fleets/g1/nodes/box7');
    expect(nodeApi).toHaveBeenCalledTimes(1);
    expect(fleetsApi).toHaveBeenCalledTimes(1);
    expect(grantsApi).toHaveBeenCalledTimes(1);
    expect(consoleProps?.onNodeRename).toBeTypeOf('function');
    expect(consoleProps?.onMoveGroup).toBeTypeOf('function');
    expect(consoleProps?.nodeGroupName).toBe('Group one');
    expect(consoleProps?.actorNames).toEqual({ u_carol: 'Carol' });
    expect(consoleProps?.selfActorId).toBe('u_alice');
    expect(screen.getByRole('button', { name: 'Node sharing' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Leave sharing' })).toBeNull();
  });

  it('a share recipient gets activity and leave, the owner line, and no grants request', async () => {
    nodeApi.mockResolvedValue(record({ access: RECIPIENT }));
    await open('/fleets/g1/nodes/box7');
    expect(grantsApi).not.toHaveBeenCalled();
    expect(consoleProps?.onNodeRename).toBeUndefined();
    expect(consoleProps?.onMoveGroup).toBeUndefined();
    expect(consoleProps?.nodeGroupName).toBe('Shared by Bob · expires ');
    expect(consoleProps?.actorNames).toEqual({ u_bob: 'Bob' });
    expect(screen.getByRole('button', { name: 'Activity' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Node sharing' })).toBeNull();
  });

  it('a failed leave closes the confirmation, keeps the page and says why', async () => {
    nodeApi.mockResolvedValue(record({ access: RECIPIENT }));
    leaveApi.mockRejectedValue(new Error('share already gone'));
    await open('/fleets/g1/nodes/box7');
    fireEvent.click(screen.getByRole('button', { name: 'Leave sharing' }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Leave sharing' }).at(-1)!);
    await settle();
    expect(leaveApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'box7');
    expect(screen.getByRole('alert').textContent).toContain('share already gone');
    expect(screen.getByTestId('console')).toBeTruthy();
    expect(window.location.pathname).toBe('/fleets/g1/nodes/box7');
  });

  it('the offline notice waits 8 s of unbroken absence; a return clears it at once and reloads', async () => {
    const realtime = await open('/fleets/g1/nodes/box7');
    realtime.emit(status('box7', false));
    await act(async () => void vi.advanceTimersByTime(7_000));
    realtime.emit(status('box7', true));
    await act(async () => void vi.advanceTimersByTime(5_000));
    expect(consoleProps?.offline).toBe(false);
    await settle();
    expect(nodeApi).toHaveBeenCalledTimes(2); // back online: reloaded

    realtime.emit(status('box7', false));
    realtime.emit(status('other-node', true)); // another device's event changes nothing
    await act(async () => void vi.advanceTimersByTime(7_999));
    expect(consoleProps?.offline).toBe(false);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(consoleProps?.offline).toBe(true);
    realtime.emit(status('box7', true));
    expect(consoleProps?.offline).toBe(false);
  });

  it('a record that arrives offline shows the notice 8 s after it arrived', async () => {
    let answer: (n: FleetNode) => void = () => {};
    nodeApi.mockImplementation(() => new Promise((r) => (answer = r)));
    await open('/fleets/g1/nodes/box7');
    await act(async () => void vi.advanceTimersByTime(5_000));
    await act(async () => answer(record({ online: false })));
    await settle();
    await act(async () => void vi.advanceTimersByTime(7_999));
    expect(consoleProps?.offline).toBe(false);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(consoleProps?.offline).toBe(true);
  });

  it('a failed background reload keeps the console and shows the error above it with a retry', async () => {
    await open('/fleets/g1/nodes/box7');
    nodeApi.mockRejectedValueOnce(new Error('Hub unreachable'));
    await act(async () => void document.dispatchEvent(new Event('visibilitychange')));
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('Hub unreachable');
    expect(screen.getByTestId('console')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['a first load that fails shows the error with a retry', () => nodeApi.mockRejectedValueOnce(new Error('boom')), 'boom', true],
    ['a device the Hub does not know is not found, without retry', () => nodeApi.mockResolvedValueOnce(null), 'Device not found or removed', false],
  ])('%s', async (_name, arrange, text, retry) => {
    arrange();
    await open('/fleets/g1/nodes/box7');
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Retry' }) !== null).toBe(retry);
    expect(screen.queryByTestId('console')).toBeNull();
  });
});
