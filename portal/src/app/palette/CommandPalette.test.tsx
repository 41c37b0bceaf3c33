import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { HubError } from '../../lib/hub/request';
import { saveHubSession, setHubToken } from '../../lib/hub/session';
import type { Fleet, FleetNode } from '../../lib/hub/types';
import type { NodeClient } from '../../lib/node';
import { CommandPalette } from './CommandPalette';
import type { LocalPaletteSource } from './usePaletteDevices';
import { readRecentSessions } from '../../context/recentSessions';

// The palette with a scripted Hub client: each listFleets call waits for the test to answer it.

const hubCalls = vi.hoisted(() => ({ fleets: [] as Array<{ resolve: (v: unknown) => void; reject: (e: unknown) => void }>, nodes: {} as Record<string, unknown> }));
vi.mock('../../lib/hub/fleetApi', () => ({
  listFleets: () => new Promise((resolve, reject) => hubCalls.fleets.push({ resolve, reject })),
  listFleetNodes: (_b: string, _t: string, fleetId: string) => {
    const nodes = hubCalls.nodes[fleetId];
    return nodes instanceof Error ? Promise.reject(nodes) : Promise.resolve(nodes ?? []);
  },
}));

const node = (nodeId: string, label: string, sessions: FleetNode['sessions'] = []) =>
  ({ nodeId, label, online: true, projects: [{ id: 'p1', name: 'Site' }], sessions }) as FleetNode;
const fleet = (id: string, name: string) => ({ id, name }) as Fleet;

function Harness({ local = null }: { local?: LocalPaletteSource | null }) {
  const [open, setOpen] = useState(true);
  return (
    <I18nProvider>
      <button onClick={() => setOpen(true)}>open</button>
      <CommandPalette open={open} onClose={() => setOpen(false)} local={local} />
    </I18nProvider>
  );
}

/** This computer's node with one workspace and two chats, or one that does not answer. */
function thisComputer(failing = false): LocalPaletteSource {
  const client = {
    listProjects: vi.fn(async () => {
      if (failing) throw new Error('local node down');
      return [{ id: 'home', name: 'Home notes', workspaceRoot: '/home/me/notes' }];
    }),
    listSessions: vi.fn(async () => [
      { sessionId: 'l1', name: 'Grocery list', status: 'completed' },
      { sessionId: 'l2', name: '', status: 'running' },
    ]),
  } as unknown as NodeClient;
  return { client, label: 'This computer' };
}

beforeEach(() => {
  hubCalls.fleets = [];
  hubCalls.nodes = {};
  saveHubSession('http://hub.test', 'tok');
  window.history.replaceState(null, '', '/workspace');
});
afterEach(() => {
  cleanup();
  setHubToken(null);
  localStorage.clear();
});

const titles = () => [...document.querySelectorAll('.cmdk-title')].map((el) => el.textContent);
const answer = async (i: number, fleets: unknown) => act(async () => hubCalls.fleets[i].resolve(fleets));

describe('CommandPalette', () => {
  it('a slow earlier load never replaces a newer one', async () => {
    hubCalls.nodes = { old: [node('n-old', 'Old box')], new: [node('n-new', 'New box')] };
    render(<Harness />);
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByText('open'));
    expect(hubCalls.fleets).toHaveLength(2);
    // The search takes the focus as the palette shows: what is typed right after the shortcut is its query.
    expect(document.activeElement).toBe(screen.getByRole('textbox'));

    await answer(1, [fleet('new', 'New')]);
    expect(titles()).toContain('New box');
    await answer(0, [fleet('old', 'Old')]);
    expect(titles()).toContain('New box');
    expect(titles()).not.toContain('Old box');
  });

  it('a failing fleet list shows the error, and a retry loads again', async () => {
    hubCalls.nodes = { a: [node('n-a', 'Box A')] };
    render(<Harness />);
    await act(async () => hubCalls.fleets[0].reject(new HubError('boom', { status: 500 })));
    expect(screen.getByRole('alert').textContent).toContain('boom');
    fireEvent.click(screen.getByRole('button', { name: /Retry/ }));
    await answer(1, [fleet('a', 'A')]);
    expect(titles()).toContain('Box A');
  });

  it('finds a chat, picks it with the keyboard, remembers it and closes', async () => {
    hubCalls.nodes = {
      f1: [node('n1', 'Desk', [{ sessionId: 's1', projectId: 'p1', name: 'Deploy script', status: 'waiting_approval' } as FleetNode['sessions'][number]])],
      f2: new Error('no access'),
    };
    render(<Harness />);
    await answer(0, [fleet('f1', 'Home'), fleet('f2', 'Shared')]);
    const input = screen.getByRole('textbox');
    fireEvent.change(input, { target: { value: 'deploy' } });
    expect(titles()).toEqual(['Deploy script']);
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(window.location.pathname).toBe('/fleets/f1/nodes/n1/sessions/p/p1/s/s1');
    expect(readRecentSessions()[0]).toMatchObject({ sessionId: 's1', nodeLabel: 'Desk', projectName: 'Site', sessionName: 'Deploy script' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('says so when nothing matches, and Escape closes it', async () => {
    render(<Harness />);
    expect(screen.getByText('Loading…')).toBeTruthy();
    await answer(0, []);
    expect(screen.getByText('Nothing found')).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('signed out in the desktop lists this computer\'s workspaces and chats, and opens one in the local console', async () => {
    setHubToken(null);
    render(<Harness local={thisComputer()} />);
    await screen.findByText('Grocery list');
    expect(titles()).toEqual(['Home notes', 'Grocery list', 'Untitled chat', 'This computer']);
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'grocery' } });
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
    expect(window.location.pathname).toBe('/local/sessions/p/home/s/l1');
    expect(readRecentSessions()[0]).toMatchObject({ fleetId: 'local', nodeId: 'local', nodeLabel: 'This computer', sessionId: 'l1' });
    expect(hubCalls.fleets).toHaveLength(0);
  });

  it('signed in, this computer comes first and the fleets follow; a local node that does not answer is left out', async () => {
    hubCalls.nodes = { f1: [node('n1', 'Desk')] };
    const { unmount } = render(<Harness local={thisComputer()} />);
    await answer(0, [fleet('f1', 'Home')]);
    await screen.findByText('Grocery list');
    expect(titles()).toEqual(['Home notes', 'Site', 'Grocery list', 'Untitled chat', 'This computer', 'Desk']);
    unmount();

    render(<Harness local={thisComputer(true)} />);
    await answer(1, [fleet('f1', 'Home')]);
    expect(titles()).toEqual(['Site', 'Desk']);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('signed out with a local node that does not answer, says why and offers a retry', async () => {
    setHubToken(null);
    render(<Harness local={thisComputer(true)} />);
    expect((await screen.findByRole('alert')).textContent).toContain('local node down');
  });
});
