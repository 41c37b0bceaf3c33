import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

// The workspace page in the desktop with its own node and no devices yet. Desktop mode is fixed when the
// modules load, so they are loaded afresh with the desktop's globals in place.

const hub = vi.hoisted(() => ({ devices: [] as unknown[] }));
vi.mock('../../lib/hub/fleetApi', () => ({
  listFleets: vi.fn(async () => [{ id: 'f', name: 'Ungrouped', ungrouped: true, nodeCount: 0 }]),
  listSharedNodes: vi.fn(async () => []),
  listFleetNodes: vi.fn(async () => hub.devices),
  listOutgoingShares: vi.fn(async () => []),
  listNodeGrants: vi.fn(async () => []),
}));
vi.mock('../../lib/hub/workApi', () => ({ listSchedules: vi.fn(async () => ({ items: [] })) }));

const w = window as unknown as Record<string, unknown>;
const GLOBALS = { __VY_MODE__: 'desktop', __VY_HTTP__: 'http://127.0.0.1:9', __VY_API_KEY__: 'k' };

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  hub.devices = [];
  for (const k of [...Object.keys(GLOBALS), '__VY_ADMIN_KEY__', '__VY_NODE_ID__']) delete w[k];
});

describe('the desktop without devices', () => {
  it('welcomes on the chats tab with "Start chatting"; another tab shows the summary', async () => {
    vi.resetModules();
    Object.assign(w, GLOBALS);
    localStorage.clear();
    localStorage.setItem('vyagent.portal.lang', 'en');
    const [{ I18nProvider }, { HubRealtimeContext }, { WorkspacePage }, { saveHubSession }] = await Promise.all([
      import('../../i18n'),
      import('../../lib/hub/realtimeContext'),
      import('./WorkspacePage'),
      import('../../lib/hub/session'),
    ]);
    saveHubSession('http://hub.test', 'tok');
    const realtime = { connected: false, fleets: [], resync: async () => {}, subscribe: () => () => {}, addTopics: () => {} };
    render(
      <I18nProvider>
        <HubRealtimeContext.Provider value={realtime}>
          <WorkspacePage />
        </HubRealtimeContext.Provider>
      </I18nProvider>,
    );
    await act(async () => {});
    await screen.findByTestId('welcome');
    expect(screen.queryByTestId('install-guide')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Start chatting' }));
    expect(window.location.pathname).toBe('/local');
    fireEvent.click(screen.getByRole('button', { name: /Add another device/ }));
    expect(screen.queryByTestId('welcome')).toBeNull();
    expect(document.querySelector('.ws-summary')).not.toBeNull();
    expect(document.getElementById('ws-tab-nodes')?.getAttribute('aria-selected')).toBe('true');
  });
});

describe('this computer among the devices', () => {
  it('is the device the node says it is, and the tag follows a relink and an unlink while the page is open', async () => {
    vi.resetModules();
    // The desktop told the page at load that the node was the desk.
    Object.assign(w, GLOBALS, { __VY_ADMIN_KEY__: 'adm', __VY_NODE_ID__: 'n_desk' });
    localStorage.clear();
    localStorage.setItem('vyagent.portal.lang', 'en');
    localStorage.setItem('vyagent.portal.wsTab', 'nodes');
    let linkedAs: string | null = 'n_desk';
    vi.stubGlobal('fetch', async (url: string) =>
      String(url) === 'http://127.0.0.1:9/api/v1/fleet/status'
        ? new Response(JSON.stringify({ data: linkedAs ? { linked: true, nodeId: linkedAs, online: true } : { linked: false, nodeId: '', online: false } }))
        : Promise.reject(new TypeError('fetch failed')), // the Hub is not there, as in the test above
    );
    const [{ I18nProvider }, { HubRealtimeContext }, { WorkspacePage }, { saveHubSession }] = await Promise.all([
      import('../../i18n'),
      import('../../lib/hub/realtimeContext'),
      import('./WorkspacePage'),
      import('../../lib/hub/session'),
    ]);
    const card = (nodeId: string, label: string) => ({
      nodeId, label, online: true, platform: 'linux', version: '1', ip: '', lastStartedAt: null, projects: [],
      totals: { projects: 0, running: 0, waiting: 0 }, sessions: [],
    });
    hub.devices = [card('n_desk', 'Desk'), card('n_laptop', 'Laptop')];
    saveHubSession('http://hub.test', 'tok');
    const listeners = new Set<(e: unknown) => void>();
    const emit = (e: unknown) => listeners.forEach((fn) => fn(e));
    const realtime = {
      connected: false, fleets: [], resync: async () => {}, addTopics: () => {},
      subscribe: (fn: (e: unknown) => void) => (listeners.add(fn), () => listeners.delete(fn)),
    };
    render(
      <I18nProvider>
        <HubRealtimeContext.Provider value={realtime as never}>
          <WorkspacePage />
        </HubRealtimeContext.Provider>
      </I18nProvider>,
    );
    const tagged = () =>
      [...document.querySelectorAll('#ws-panel-nodes .ws-card')].filter((c) => c.querySelector('.badge-ok')?.textContent === 'This device').map((c) => c.querySelector('.ws-card-head')?.textContent);
    await waitFor(() => expect(tagged()).toEqual([expect.stringContaining('Desk')]));

    // Linked again as the laptop's device while the page is open: the Hub reports it coming online.
    linkedAs = 'n_laptop';
    act(() => emit({ kind: 'nodeStatus', status: { nodeId: 'n_laptop', online: true } }));
    await waitFor(() => expect(tagged()).toEqual([expect.stringContaining('Laptop')]));

    // Reset (its link goes with its data): no device is this computer any more.
    linkedAs = null;
    act(() => emit({ kind: 'nodeStatus', status: { nodeId: 'n_laptop', online: false } }));
    await waitFor(() => expect(tagged()).toEqual([]));
  });
});
