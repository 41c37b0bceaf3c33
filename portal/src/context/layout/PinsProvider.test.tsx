import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { SEED_USERS, startStandinHub, type StandinHub } from '../../../../testing/standin-hub/index.js';
import { getPins } from '../../lib/hub/accountApi';
import { getHubToken, saveHubSession, setHubToken } from '../../lib/hub/session';
import type { HubUser } from '../../lib/hub/types';
import { AuthContext, type AuthValue } from '../auth/authContext';
import { pinKey, PinsProvider, undoToggle, usePins } from './PinsProvider';

// Pins against the stand-in Hub: shown at once, saved one after another, a failed save undone.

let hub: StandinHub;
beforeAll(async () => {
  hub = await startStandinHub();
});
afterAll(() => hub.stop());
beforeEach(() => {
  hub.reset();
  localStorage.clear();
  saveHubSession(hub.url, hub.tokenFor(SEED_USERS.alice.id));
});
afterEach(() => {
  cleanup();
  setHubToken(null);
});

const alice = { user: { id: SEED_USERS.alice.id } as HubUser } as AuthValue;

async function mounted() {
  const view = renderHook(() => usePins(), {
    wrapper: ({ children }: { children: ReactNode }) => (
      <AuthContext.Provider value={alice}>
        <PinsProvider>{children}</PinsProvider>
      </AuthContext.Provider>
    ),
  });
  await waitFor(() => expect(hub.requests.some((r) => r.path === '/api/hub/pins' && r.method === 'GET')).toBe(true));
  return view;
}

const stored = () => getPins(hub.url, getHubToken()!);

describe('togglePin', () => {
  it('shows a toggle at once and saves the whole record', async () => {
    const { result } = await mounted();
    let saving!: Promise<void>;
    act(() => {
      saving = result.current.togglePin('nodes', 'f/n1');
    });
    expect(result.current.isPinned('nodes', 'f/n1')).toBe(true);
    await act(() => saving);
    expect(await stored()).toEqual({ nodes: ['f/n1'], projects: [], tasks: [] });
    await act(() => result.current.togglePin('nodes', 'f/n1'));
    expect((await stored()).nodes).toEqual([]);
  });

  it.each([
    ['of different kinds', 'projects', { nodes: [], projects: ['p2'], tasks: [] }],
    ['of the same kind', 'nodes', { nodes: ['p2'], projects: [], tasks: [] }],
  ] as const)('two quick toggles %s where the first save fails: only the first is undone, on screen and on the Hub', async (_, secondKind, want) => {
    const { result } = await mounted();
    hub.failNext({ method: 'PUT', path: '/api/hub/pins', status: 500, code: 'internal', count: 1 });
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = result.current.togglePin('nodes', 'n1');
      second = result.current.togglePin(secondKind, 'p2');
    });
    await act(async () => {
      await expect(first).rejects.toMatchObject({ status: 500 });
      await second;
    });
    expect(result.current.pins).toEqual(want);
    expect(await stored()).toEqual(want);
  });

  it('does nothing without a token', async () => {
    const { result } = await mounted();
    setHubToken(null);
    await act(() => result.current.togglePin('tasks', 'x'));
    expect(result.current.pins.tasks).toEqual([]);
  });
});

it('undoToggle puts back only the one key, where it was', () => {
  expect(undoToggle(['b', 'c'], ['a', 'b'], 'a')).toEqual(['a', 'b', 'c']);
  expect(undoToggle(['a', 'x'], [], 'a')).toEqual(['x']);
  expect(pinKey(['f', '', null, 'n', undefined, 'p'])).toBe('f/n/p');
});
