import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

// The workspace page in the desktop with its own node and no devices yet. Desktop mode is fixed when the
// modules load, so they are loaded afresh with the desktop's globals in place.

vi.mock('../../lib/hub/fleetApi', () => ({
  listFleets: vi.fn(async () => [{ id: 'f', name: 'Ungrouped', ungrouped: true, nodeCount: 0 }]),
  listSharedNodes: vi.fn(async () => []),
  listFleetNodes: vi.fn(async () => []),
  listOutgoingShares: vi.fn(async () => []),
  listNodeGrants: vi.fn(async () => []),
}));
vi.mock('../../lib/hub/workApi', () => ({ listSchedules: vi.fn(async () => ({ items: [] })) }));

const w = window as unknown as Record<string, unknown>;
const GLOBALS = { __VY_MODE__: 'desktop', __VY_HTTP__: 'http://127.0.0.1:9', __VY_API_KEY__: 'k' };

afterEach(() => {
  cleanup();
  for (const k of Object.keys(GLOBALS)) delete w[k];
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
