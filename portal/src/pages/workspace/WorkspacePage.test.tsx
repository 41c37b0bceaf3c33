import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider, loadDictionary, type Lang } from '../../i18n';
import { listFleetNodes, listFleets, listNodeGrants, listOutgoingShares, listSharedNodes } from '../../lib/hub/fleetApi';
import type { RealtimeEvent } from '../../lib/hub/realtime';
import { HubRealtimeContext, type HubRealtimeValue } from '../../lib/hub/realtimeContext';
import { saveHubSession, setHubToken } from '../../lib/hub/session';
import type { FleetNode } from '../../lib/hub/types';
import { getHubUsage, listHubTasks, listSchedules } from '../../lib/hub/workApi';
import { WorkspacePage } from './WorkspacePage';
import { WS_TAB_KEY } from './workspaceTabs';

// The workspace page on a fake Hub client and a fake realtime channel, on fake timers: loads, realtime
// merges and debounced reloads, the tabs, and what a user without devices sees.

vi.mock('../../lib/hub/fleetApi', () => ({
  listFleets: vi.fn(),
  listSharedNodes: vi.fn(),
  listFleetNodes: vi.fn(),
  listOutgoingShares: vi.fn(),
  listNodeGrants: vi.fn(),
}));
vi.mock('../../lib/hub/workApi', () => ({ listSchedules: vi.fn(), listHubTasks: vi.fn(), getHubUsage: vi.fn() }));
// The schedules tab is tested on its own; here only its count on the tab bar matters.
vi.mock('./SchedulesTab', () => ({ SchedulesTab: () => null }));
// The workspaces tab reports what the page hands it.
const projectsTabKeys: number[] = [];
vi.mock('./ProjectsTab', () => ({
  ProjectsTab: ({ refreshKey }: { refreshKey: number }) => {
    projectsTabKeys.push(refreshKey);
    return null;
  },
}));

const fleetsApi = vi.mocked(listFleets);
const nodesApi = vi.mocked(listFleetNodes);
const sharedApi = vi.mocked(listSharedNodes);
const outgoingApi = vi.mocked(listOutgoingShares);
const grantsApi = vi.mocked(listNodeGrants);

const node = (nodeId: string, over: Partial<FleetNode> = {}): FleetNode => ({
  nodeId,
  label: 'Device ' + nodeId,
  online: true,
  platform: 'linux',
  version: '1.0',
  ip: '10.0.0.1',
  lastStartedAt: null,
  projects: [],
  totals: { projects: 0, running: 0, waiting: 0 },
  sessions: [],
  ...over,
});

let devices: FleetNode[];

function fakeRealtime(connected = false) {
  const listeners = new Set<(e: RealtimeEvent) => void>();
  const value: HubRealtimeValue = {
    connected,
    fleets: [],
    resync: async () => {},
    subscribe: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    addTopics: () => {},
  };
  return { value, emit: (e: RealtimeEvent) => listeners.forEach((l) => l(e)) };
}

function mount(realtime = fakeRealtime()) {
  const ui = (rt: HubRealtimeValue) => (
    <I18nProvider>
      <HubRealtimeContext.Provider value={rt}>
        <WorkspacePage />
      </HubRealtimeContext.Provider>
    </I18nProvider>
  );
  const view = render(ui(realtime.value));
  return { ...view, realtime, rerenderWith: (rt: HubRealtimeValue) => view.rerender(ui(rt)) };
}

const flush = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const status = (nodeId: string, online: boolean): RealtimeEvent => ({ kind: 'nodeStatus', status: { fleetId: 'f1', nodeId, online } });
const loads = () => fleetsApi.mock.calls.length;
const tabButton = (key: string) => document.getElementById('ws-tab-' + key)!;
const selectedTab = () => document.querySelector('[role="tab"][aria-selected="true"]')?.id;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
  projectsTabKeys.length = 0;
  devices = [node('a'), node('b', { online: false })];
  fleetsApi.mockReset().mockImplementation(async () => [{ id: 'f1', name: 'Lab', ungrouped: false, nodeCount: devices.length }]);
  nodesApi.mockReset().mockImplementation(async () => devices.map((d) => ({ ...d })));
  sharedApi.mockReset().mockResolvedValue([]);
  outgoingApi.mockReset().mockResolvedValue([]);
  grantsApi.mockReset().mockResolvedValue([]);
  vi.mocked(listSchedules).mockReset().mockResolvedValue({ items: [{}, {}] });
  vi.mocked(getHubUsage).mockReset().mockResolvedValue({ total: { calls: 0, input: 0, output: 0, cacheRead: 0, costUsd: 0, unpriced: 0 }, days: [], nodes: [], projects: [] });
  // The Hub's chats: those of the devices, filtered by status as the Hub does.
  vi.mocked(listHubTasks)
    .mockReset()
    .mockImplementation(async (_b, _t, opts = {}) => {
      const all = devices.flatMap((d) =>
        (d.sessions ?? []).map((s) => ({ ...s, fleetId: 'f1', nodeId: d.nodeId, nodeLabel: d.label ?? '', projectName: s.projectId, name: s.name ?? null, online: d.online, lastUserMessage: null })),
      );
      const items = all.filter((s) => !opts.status || opts.status === 'all' || s.status === opts.status);
      return { items, total: items.length, counts: { all: all.length, running: 0, waiting: 0, error: 0, completed: 0 } };
    });
});
afterEach(() => {
  cleanup();
  setHubToken(null);
  vi.useRealTimers();
});

describe('realtime', () => {
  it('ten reports of unknown devices within 100 ms make one reload, 200 ms after the first', async () => {
    const { realtime } = mount();
    await flush();
    expect(loads()).toBe(1);
    for (let i = 0; i < 10; i++) {
      act(() => realtime.emit(status('new' + i, true)));
      await flush(10);
    }
    expect(loads()).toBe(1);
    await flush(99);
    expect(loads()).toBe(1);
    await flush(1);
    expect(loads()).toBe(2);
    await flush(1000);
    expect(loads()).toBe(2);
  });

  it('a known device reloads only when it comes back after going offline, and is merged in place', async () => {
    const { realtime } = mount();
    await flush();
    const card = () => screen.getByText('Device b').closest('.ws-card')!;
    fireEvent.click(tabButton('nodes'));
    act(() => realtime.emit(status('b', true))); // first report: merged, no reload
    await flush(300);
    expect(loads()).toBe(1);
    expect(card().classList.contains('off')).toBe(false);
    act(() => realtime.emit(status('b', false)));
    act(() => realtime.emit(status('b', true)));
    await flush(300);
    expect(loads()).toBe(2);
  });

  it('reloads when the channel reconnects', async () => {
    const { rerenderWith } = mount(fakeRealtime(false));
    await flush();
    rerenderWith(fakeRealtime(true).value);
    await flush(200);
    expect(loads()).toBe(2);
  });
});

describe('loading', () => {
  it('a slower older load never replaces a newer one', async () => {
    mount();
    await flush();
    // The next load answers late with the old list; the one after it at once with a new one.
    let releaseOld!: () => void;
    const old = devices.map((d) => ({ ...d }));
    nodesApi.mockImplementationOnce(() => new Promise((r) => (releaseOld = () => r(old))));
    devices = [node('a'), node('b'), node('c', { label: 'Newest' })];
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    await flush();
    expect(tabButton('nodes').textContent).toContain('3');
    releaseOld();
    await flush();
    expect(tabButton('nodes').textContent).toContain('3');
  });

  it('raises the workspaces tab\'s refresh key when the number of devices changes', async () => {
    devices = [node('a'), node('b'), node('c')];
    mount();
    await flush();
    const afterFirst = projectsTabKeys.at(-1);
    expect(afterFirst).toBe(1);
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    await flush();
    expect(projectsTabKeys.at(-1)).toBe(1);
    devices.push(node('d'));
    act(() => document.dispatchEvent(new Event('visibilitychange')));
    await flush();
    expect(projectsTabKeys.at(-1)).toBe(2);
  });

  it('builds shares from each device\'s grants when the one-request list fails', async () => {
    outgoingApi.mockRejectedValue(new Error('not here'));
    grantsApi.mockImplementation(async (_b, _t, _f, nodeId) =>
      nodeId === 'a'
        ? [
            { id: 'g1', toUser: { id: 'u1', label: 'Bob' }, allowModelSpend: false, createdAt: '2026-01-01T00:00:00Z', expiresAt: 'soon', status: 'active', revokedAt: null, revokedReason: null },
            { id: 'g2', toUser: { id: 'u2', label: 'Eve' }, allowModelSpend: false, createdAt: '2026-01-01T00:00:00Z', expiresAt: null, status: 'revoked', revokedAt: '2026-01-02T00:00:00Z', revokedReason: 'owner' },
          ]
        : [],
    );
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    mount();
    await flush();
    fireEvent.click(tabButton('nodes'));
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('[workspace]'));
    expect(screen.getByText('Bob')).toBeTruthy();
    expect(screen.queryByText('Eve')).toBeNull();
    expect(screen.getByText(/Expires soon/)).toBeTruthy();
  });

  it('shows a failed load with a retry that loads again', async () => {
    fleetsApi.mockRejectedValueOnce(Object.assign(new Error('down'), { code: 'internal' }));
    mount();
    await flush();
    expect(screen.getByRole('alert').textContent).toContain('down');
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await flush();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(loads()).toBe(2);
  });
});

describe('tabs', () => {
  it.each([
    ['schedules', 'ws-tab-schedules'],
    ['projects', 'ws-tab-projects'],
    ['bogus', 'ws-tab-tasks'],
    [null, 'ws-tab-tasks'],
  ])('a stored %j opens %s', async (stored, id) => {
    if (stored) localStorage.setItem(WS_TAB_KEY, stored);
    mount();
    await flush();
    expect(selectedTab()).toBe(id);
  });

  it('moves selection and focus with the arrows, Home and End, remembers it, and keeps the panels mounted', async () => {
    mount();
    await flush();
    const press = (key: string) => fireEvent.keyDown(document.activeElement!, { key });
    tabButton('tasks').focus();
    press('ArrowRight');
    expect([selectedTab(), document.activeElement?.id]).toEqual(['ws-tab-schedules', 'ws-tab-schedules']);
    press('ArrowRight');
    expect(selectedTab()).toBe('ws-tab-nodes');
    press('ArrowLeft');
    press('Home');
    expect(document.activeElement?.id).toBe('ws-tab-nodes');
    press('End');
    press('a');
    expect(selectedTab()).toBe('ws-tab-schedules');
    expect([...document.querySelectorAll('[role="tab"]')].map((b) => b.getAttribute('tabindex'))).toEqual(['-1', '-1', '-1', '0']);
    expect(localStorage.getItem(WS_TAB_KEY)).toBe('schedules');
    expect(document.querySelectorAll('[role="tabpanel"]')).toHaveLength(4);
    expect(document.querySelectorAll('[role="tabpanel"][hidden]')).toHaveLength(3);
  });

  it('the tiles lead to their views: running chats open the chats tab with that filter', async () => {
    devices = [node('a', { sessions: [{ sessionId: 's1', projectId: 'p', name: 'Deploy', status: 'running', lastStartedAt: null, lastCompletedAt: null }, { sessionId: 's2', projectId: 'p', name: 'Docs', status: 'completed', lastStartedAt: null, lastCompletedAt: null }] })];
    localStorage.setItem(WS_TAB_KEY, 'nodes');
    mount();
    await flush();
    expect(document.querySelector('[data-tile="running"] .ws-stat-value')?.textContent).toBe('1');
    fireEvent.click(document.querySelector('[data-tile="running"]')!);
    expect(selectedTab()).toBe('ws-tab-tasks');
    await flush();
    expect(vi.mocked(listHubTasks).mock.calls.at(-1)?.[2]).toEqual({ limit: 100, offset: 0, status: 'running', q: '' });
    expect(screen.getByText('Deploy')).toBeTruthy();
    expect(screen.queryByText('Docs')).toBeNull();
    expect(tabButton('schedules').textContent).toContain('2');
  });
});

describe('group names', () => {
  it.each([
    ['en', 'Ungrouped'],
    ['es', 'Sin grupo'],
  ])('the ungrouped group goes by the dictionary word in %s, whatever the Hub calls it', async (lang, word) => {
    localStorage.setItem('vyagent.portal.lang', lang);
    localStorage.setItem(WS_TAB_KEY, 'nodes');
    fleetsApi.mockImplementation(async () => [
      { id: 'f1', name: 'Lab', ungrouped: false, nodeCount: 1 },
      { id: 'f0', name: '未分组', ungrouped: true, nodeCount: 1 },
    ]);
    nodesApi.mockImplementation(async (_b, _t, fleetId) => [node(fleetId === 'f0' ? 'loose' : 'lab')]);
    await loadDictionary(lang as Lang);
    mount();
    await flush();
    const section = document.querySelector('[data-fleet="f0"]')!;
    expect(section.getAttribute('aria-label')).toBe(word);
    expect(section.querySelector('.ws-group-title')!.textContent).toBe(word);
    expect(section.querySelector('.ws-card-sub')!.textContent).toContain(word + ' · ');
    expect(document.body.textContent).not.toContain('未分组');
    expect(document.querySelector('[data-fleet="f1"] .ws-group-title')!.textContent).toBe('Lab');
  });
});

describe('without devices in a browser', () => {
  it('shows the install guide; the manual route keeps the page with the devices tab', async () => {
    devices = [];
    mount();
    await flush();
    expect(screen.getByTestId('install-guide')).toBeTruthy();
    expect(document.querySelector('[role="tablist"]')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Connect with a code/ }));
    expect(screen.queryByTestId('install-guide')).toBeNull();
    expect(selectedTab()).toBe('ws-tab-nodes');
  });
});
