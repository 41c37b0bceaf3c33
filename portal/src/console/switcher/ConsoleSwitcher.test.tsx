import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pushRecentSession, readRecentSessions } from '../../context/recentSessions';
import type { NodeClient } from '../../lib/node';
import { saveHubSession } from '../../lib/hub/session';
import type { Fleet, FleetNode } from '../../lib/hub/types';
import { renderZh } from '../../ui/widgets/testUtils';
import { ConsoleSwitcher, type ConsoleSwitcherProps } from './ConsoleSwitcher';

const hub = vi.hoisted(() => ({ fleets: [] as unknown[], nodes: {} as Record<string, unknown> }));
vi.mock('../../lib/hub/fleetApi', () => ({
  listFleets: async () => hub.fleets,
  listFleetNodes: async (_b: string, _t: string, fleetId: string) => {
    const nodes = hub.nodes[fleetId];
    if (nodes instanceof Error) throw nodes;
    return nodes ?? [];
  },
}));

function localClient() {
  return {
    descriptor: { id: 'n-local' },
    listProjects: vi.fn(async () => [
      { id: 'p1', name: 'Site' },
      { id: 'p2', name: 'Notes' },
    ]),
    listSessions: vi.fn(async (project: string) => {
      if (project === 'p2') throw new Error('boom');
      return [
        { sessionId: 'old', name: 'Old one', status: 'completed', savedAt: '2026-01-01T00:00:00Z' },
        { sessionId: 'new', name: '', status: 'idle', savedAt: '2026-03-01T00:00:00Z' },
        { sessionId: 'mid', name: 'Mid', status: 'paused_by_node', savedAt: '2026-02-01T00:00:00Z' },
      ];
    }),
  } as unknown as NodeClient;
}

function setup(extra: Partial<ConsoleSwitcherProps> = {}) {
  const props: ConsoleSwitcherProps = {
    open: true,
    onClose: vi.fn(),
    current: { fleetId: 'local', nodeId: 'local', nodeLabel: '本机', projectId: 'p1', sessionId: 'old' },
    ...extra,
  };
  renderZh(<ConsoleSwitcher {...props} />);
  return props;
}

const items = () => Array.from(document.querySelectorAll('[data-section="sessions"] .cq-sw-item')).map((el) => el.textContent);

beforeEach(() => {
  localStorage.clear();
  window.history.replaceState(null, '', '/local/sessions/p/p1/s/old');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('ConsoleSwitcher on the local node', () => {
  it('opens at the current project\'s chats, newest first, with status tags and the current mark', async () => {
    setup({ localClient: localClient() });
    await screen.findByText('Old one');
    expect(document.querySelector('.cq-sw-body')!.getAttribute('data-level')).toBe('chats');
    expect(items()).toEqual(['未命名对话空闲', 'Midpaused_by_node', 'Old one已完成当前']);
    expect(screen.getByText('本机', { selector: '[data-crumb="node"]' })).toBeTruthy();
    expect(screen.getByText('Site', { selector: '[data-crumb="project"]' })).toBeTruthy();
  });

  it('lists only the local node; a project whose chats fail shows none; choosing a chat records it and goes there', async () => {
    const props = setup({ localClient: localClient(), current: { fleetId: 'local', nodeId: 'local', nodeLabel: '本机' } });
    await screen.findByText('Site');
    const counts = Array.from(document.querySelectorAll('.cq-sw-item')).map((el) => el.textContent);
    expect(counts).toEqual(['Site3', 'Notes0']);
    fireEvent.click(screen.getByText('本机', { selector: '[data-crumb="node"]' }));
    expect(document.querySelectorAll('[data-node-id]').length).toBe(1);
    fireEvent.click(document.querySelector('[data-node-id="local"]')!);
    fireEvent.click(screen.getByText('Site'));
    fireEvent.click(screen.getByText('Mid'));
    expect(props.onClose).toHaveBeenCalled();
    expect(window.location.pathname).toBe('/local/sessions/p/p1/s/mid');
    expect(readRecentSessions()[0]).toMatchObject({ fleetId: 'local', nodeId: 'local', nodeLabel: '本机', projectId: 'p1', projectName: 'Site', sessionId: 'mid', sessionName: 'Mid' });
  });

  it('runs an action only after closing, and opens a recent chat of another node at that node\'s page', async () => {
    pushRecentSession({ fleetId: 'g1', nodeId: 'box', nodeLabel: 'Box', projectId: 'px', projectName: 'Proj X', sessionId: 'sx', sessionName: null });
    const run = vi.fn();
    const props = setup({ localClient: localClient(), actions: [{ id: 'details', label: '详情', onSelect: run }] });
    await screen.findByText('Old one');
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    fireEvent.click(screen.getByText('详情'));
    expect(props.onClose).toHaveBeenCalled();
    expect(run).not.toHaveBeenCalled();
    act(() => void vi.runAllTimers());
    expect(run).toHaveBeenCalledTimes(1);

    const recent = within(document.querySelector('[data-section="recent"]') as HTMLElement);
    fireEvent.click(recent.getByText('未命名对话'));
    expect(window.location.pathname).toBe('/fleets/g1/nodes/box/sessions/p/px/s/sx');
  });
});

describe('ConsoleSwitcher with the Hub', () => {
  it('shows each group with its nodes; a group whose nodes fail is empty', async () => {
    saveHubSession('http://hub.test', 'tok');
    hub.fleets = [{ id: 'g1', name: 'Home', nodeCount: 1 } as Fleet, { id: 'g2', name: 'Lab', nodeCount: 2 } as Fleet];
    hub.nodes = {
      g1: [{ nodeId: 'box', label: '', online: false, projects: [{ id: 'px', name: 'X' }], sessions: [] } as unknown as FleetNode],
      g2: new Error('denied'),
    };
    setup({ current: { fleetId: '', nodeId: '', nodeLabel: '' } });
    await screen.findByText('box');
    expect(screen.getByText('离线')).toBeTruthy();
    const lab = document.querySelector('[data-group="g2"]')!;
    await waitFor(() => expect(lab.textContent).toContain('没有可用的设备'));
  });
});
