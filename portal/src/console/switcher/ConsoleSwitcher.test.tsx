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

  it('lists this computer as a group of its own before the Hub\'s, and opens its chats in the local console', async () => {
    saveHubSession('http://hub.test', 'tok');
    hub.fleets = [{ id: 'g1', name: 'Home', nodeCount: 1 } as Fleet];
    hub.nodes = { g1: [{ nodeId: 'box', label: 'Box', online: true, projects: [], sessions: [] } as unknown as FleetNode] };
    setup({ current: { fleetId: '', nodeId: '', nodeLabel: '' }, thisComputer: { client: localClient(), label: '这台电脑' } });
    await screen.findByText('Box');
    const heads = Array.from(document.querySelectorAll('.cq-sw-head')).map((el) => el.textContent);
    expect(heads).toEqual(['这台电脑 1', 'Home 1']);
    fireEvent.click(document.querySelector('[data-node-id="local"]')!);
    fireEvent.click(screen.getByText('Site'));
    fireEvent.click(screen.getByText('Old one'));
    expect(window.location.pathname).toBe('/local/sessions/p/p1/s/old');
  });
});

describe('ConsoleSwitcher search', () => {
  function withHub() {
    saveHubSession('http://hub.test', 'tok');
    hub.fleets = [{ id: 'g1', name: 'Home', nodeCount: 1 } as Fleet];
    hub.nodes = {
      g1: [
        {
          nodeId: 'box',
          label: 'Build box',
          online: true,
          projects: [{ id: 'web', name: 'Website' }],
          sessions: [
            { projectId: 'web', sessionId: 'deploy', name: 'Deploy the site', status: 'running', lastStartedAt: '2026-03-02T00:00:00Z' },
            { projectId: 'web', sessionId: 'fonts', name: 'Pick fonts', status: 'completed', lastCompletedAt: '2026-03-01T00:00:00Z' },
          ],
        } as unknown as FleetNode,
      ],
    };
  }

  it('takes the focus and finds chats, workspaces and devices across every node, each word anywhere', async () => {
    withHub();
    setup({ current: { fleetId: '', nodeId: '', nodeLabel: '' }, thisComputer: { client: localClient(), label: '这台电脑' } });
    await screen.findByText('Build box');
    const search = screen.getByTestId('switcher-search');
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: 'site' } });
    expect(document.querySelector('.cq-sw-body')!.getAttribute('data-level')).toBe('search');
    const hits = () => Array.from(document.querySelectorAll('[data-section="search"] [data-hit]')).map((el) => [el.getAttribute('data-hit'), el.querySelector('.cq-sw-title')!.textContent]);
    // "Site" is this computer's workspace, "Website" the build box's; the chats of both, the most
    // recently active first (this computer's first on a tie, as it is listed first).
    expect(hits()).toEqual([
      ['project', 'Site'],
      ['project', 'Website'],
      ['chat', 'Deploy the site'],
      ['chat', '未命名对话'],
      ['chat', 'Pick fonts'],
      ['chat', 'Mid'],
      ['chat', 'Old one'],
    ]);
    fireEvent.change(search, { target: { value: 'build  FONTS' } });
    expect(hits()).toEqual([['chat', 'Pick fonts']]);
    fireEvent.change(search, { target: { value: 'nothing like it' } });
    expect(screen.getByText('没有找到匹配项')).toBeTruthy();
  });

  it('Enter opens the first hit; choosing a workspace goes to its chats and clears the search', async () => {
    withHub();
    const props = setup({ current: { fleetId: '', nodeId: '', nodeLabel: '' } });
    await screen.findByText('Build box');
    const search = screen.getByTestId('switcher-search');
    fireEvent.change(search, { target: { value: 'website' } });
    fireEvent.click(document.querySelector('[data-hit="project"]')!);
    expect((search as HTMLInputElement).value).toBe('');
    expect(document.querySelector('.cq-sw-body')!.getAttribute('data-level')).toBe('chats');
    expect(items()).toEqual(['Deploy the site运行中', 'Pick fonts已完成']);

    fireEvent.change(search, { target: { value: 'deploy' } });
    fireEvent.keyDown(search, { key: 'Enter' });
    expect(props.onClose).toHaveBeenCalled();
    expect(window.location.pathname).toBe('/fleets/g1/nodes/box/sessions/p/web/s/deploy');
    expect(readRecentSessions()[0]).toMatchObject({ fleetId: 'g1', nodeId: 'box', nodeLabel: 'Build box', sessionId: 'deploy' });
  });
});
