import { describe, expect, it } from 'vitest';
import type { NodeGrant } from '../../lib/hub/types';
import {
  groupSharesByNode,
  mergeNodeInfo,
  mergeNodeStatus,
  newestTaskOf,
  outgoingFromGrants,
  shouldReloadOnStatus,
  taskCountsOf,
  type WorkspaceDevice,
} from './workspaceModel';

const device = (nodeId: string, over: Partial<WorkspaceDevice> = {}): WorkspaceDevice => ({
  nodeId,
  label: nodeId,
  online: true,
  platform: 'linux',
  version: '1',
  ip: '',
  lastStartedAt: null,
  projects: [],
  totals: { projects: 0, running: 0, waiting: 0 },
  sessions: [],
  fleetId: 'f',
  fleetName: 'F',
  ...over,
});

const session = (sessionId: string, status: string, lastStartedAt: string | null = null) => ({
  sessionId,
  projectId: 'p',
  name: sessionId,
  status,
  lastStartedAt,
  lastCompletedAt: null,
});

describe('shouldReloadOnStatus', () => {
  const known = new Set(['a']);
  it.each([
    ['', true, undefined, false],
    ['b', false, undefined, true], // not loaded yet
    ['a', true, undefined, false], // first report of a known device
    ['a', false, true, false],
    ['a', true, true, false],
    ['a', true, false, true], // back after the page saw it go offline
  ])('id %j online %s after %s → %s', (id, online, previous, reload) => {
    expect(shouldReloadOnStatus(id, online, known, previous)).toBe(reload);
  });
});

describe('realtime merges', () => {
  const list = [device('a', { online: false, totals: { projects: 1, running: 0, waiting: 0 }, projects: [{ id: 'p', name: 'P' }] }), device('b')];

  it('changes only the reported device, and keeps the list when nothing changes', () => {
    const next = mergeNodeStatus(list, 'a', true);
    expect(next).not.toBe(list);
    expect(next[0]!.online).toBe(true);
    expect(next[1]).toBe(list[1]);
    expect(mergeNodeStatus(list, 'a', false)).toBe(list);
    expect(mergeNodeStatus(list, 'zz', true)).toBe(list);
  });

  it.each([
    ['equal JSON', { totals: { projects: 1, running: 0, waiting: 0 }, projects: [{ id: 'p', name: 'P' }] }, true],
    ['no members', { sessions: [] }, true],
    ['new totals', { totals: { projects: 1, running: 2, waiting: 0 } }, false],
    ['new projects', { projects: [] }, false],
  ])('node information with %s keeps the list: %s', (_name, payload, same) => {
    expect(mergeNodeInfo(list, 'a', payload) === list).toBe(same);
  });
});

describe('outgoing shares', () => {
  const grant = (id: string, status: NodeGrant['status'], expiresAt: string | null, revokedAt: string | null = null): NodeGrant => ({
    id,
    toUser: { id: 'u_' + id, label: 'User ' + id },
    allowModelSpend: false,
    createdAt: '2026-01-01T00:00:00Z',
    expiresAt,
    status,
    revokedAt,
    revokedReason: null,
  });

  it('from a device\'s grants: revoked ones left out, sorted by expiry, non-active as expired', () => {
    const rows = outgoingFromGrants(device('a'), [
      grant('g1', 'active', '2026-03-01T00:00:00Z'),
      grant('g2', 'revoked', '2026-02-01T00:00:00Z', '2026-01-05T00:00:00Z'),
      grant('g3', 'expired', '2026-01-15T00:00:00Z'),
    ]);
    expect(groupSharesByNode(rows).get('a')).toEqual([
      { grantId: 'g3', toUserLabel: 'User g3', createdAt: '2026-01-01T00:00:00Z', expiresAt: '2026-01-15T00:00:00Z', status: 'expired' },
      { grantId: 'g1', toUserLabel: 'User g1', createdAt: '2026-01-01T00:00:00Z', expiresAt: '2026-03-01T00:00:00Z', status: 'active' },
    ]);
  });
});

describe('task counts', () => {
  it('count the chats, with device totals standing in for a device without any', () => {
    const devices = [
      device('a', { sessions: [session('1', 'running'), session('2', 'waiting_question'), session('3', 'waiting_approval'), session('4', 'error'), session('5', 'completed'), session('6', '')] }),
      device('b', { totals: { projects: 0, running: 2, waiting: 1 } }),
    ];
    expect(taskCountsOf(devices, new Map(), null)).toEqual({ all: 6, running: 3, waiting: 3, error: 1, completed: 1 });
    // The realtime list of a device replaces the one it was loaded with.
    const live = new Map([['a', [{ ...session('9', 'error'), projectName: 'p', lastUserMessage: null }]]]);
    expect(taskCountsOf(devices, live, null)).toEqual({ all: 1, running: 2, waiting: 1, error: 1, completed: 0 });
  });

  it('opens the newest chat of a kind', () => {
    const d = device('a', { sessions: [session('old', 'waiting_approval', '2026-01-01'), session('new', 'waiting_question', '2026-01-02'), session('r', 'running', '2026-01-03')] });
    expect(newestTaskOf(d, 'waiting', new Map())?.sessionId).toBe('new');
    expect(newestTaskOf(d, 'error', new Map())).toBeNull();
  });
});
