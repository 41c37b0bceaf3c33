import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ConsoleNav } from '../../context/router';
import type { NodeClient } from '../../lib/node';
import { fakeChatClient } from '../chat/testing/fakeClient';
import { ConsoleTabs, fittingTabCount } from './ConsoleTabs';
import { NodeConsole } from './NodeConsole';
import { consoleKeys } from './storageKeys';

const NODE = 'n';
const P = 'p1';

/** The chat test client plus the frame's node calls. */
function fakeNode<O extends Record<string, unknown>>(overrides: O = {} as O) {
  const chat = fakeChatClient();
  const mock = Object.assign(chat.mock, {
    listProjects: vi.fn(async () => [{ id: P, name: 'Alpha' }]),
    listSessions: vi.fn(async () => [
      { sessionId: 's1', name: 'First', status: 'completed', messageCount: 4 },
      { sessionId: 's2', name: 'Second', status: 'completed', messageCount: 2 },
    ]),
    createSession: vi.fn(async () => ({ sessionId: 'new1', status: 'idle', permissionMode: 'auto' })),
    setSessionMode: vi.fn(async () => undefined),
    createProject: vi.fn(async (spec: { name: string }) => ({ id: 'w1', name: spec.name })),
    renameProject: vi.fn(async () => undefined),
    gitRepos: vi.fn(async () => []),
    // What the git and terminal panels ask when they show.
    gitShow: vi.fn(async () => ({ commit: { short: 'abcdef0', subject: 'A commit' }, files: [], diff: '' })),
    listTerminals: vi.fn(async () => []),
    getTerminalSettings: vi.fn(async () => ({ retentionDays: 30 })),
    streamTerminals: vi.fn(() => () => undefined),
    ...overrides,
  });
  return { client: chat.client as NodeClient, mock };
}

/** A host that keeps the route as the app's router would. */
function Host({ client, initial, onNav }: { client: NodeClient; initial?: ConsoleNav; onNav?: (n: ConsoleNav) => void }) {
  const [nav, setNav] = useState<ConsoleNav | undefined>(initial);
  return (
    <NodeConsole
      client={client}
      nav={nav}
      onNavChange={(n) => {
        onNav?.(n);
        setNav(n);
      }}
    />
  );
}

const tabIds = () => Array.from(document.querySelectorAll('.cq-tab')).map((el) => el.getAttribute('data-tab-id'));
const activeTab = () => document.querySelector('.cq-tab-active')?.getAttribute('data-tab-id') ?? null;
const storedTabs = () => JSON.parse(localStorage.getItem(consoleKeys.tabs(NODE, P)) ?? 'null');

// The tools' views are fetched when the first of them shows. Their code is loaded (and transformed) once here,
// so that a test's wait for a view is a wait for the view and not for a first compile of its code, which a
// busy machine can stretch past any wait's limit.
beforeAll(() => import('./slots/workspaceSlots'), 60_000);
beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('NodeConsole tabs and route', () => {
  it('opens the chat the route names, and switching and closing tabs follow the route and storage', async () => {
    localStorage.setItem(consoleKeys.tabs(NODE, P), JSON.stringify({ tabs: [{ id: 's:s2', kind: 'session', ref: 's2' }], activeId: 's:s2' }));
    const { client } = fakeNode();
    const navs: ConsoleNav[] = [];
    render(<Host client={client} initial={{ panel: 'sessions', projectId: P, tabId: 's:s1' }} onNav={(n) => navs.push(n)} />);
    await screen.findByTestId('chat-view');
    await screen.findByText('First', { selector: '.cq-session-item .cq-session-name' });
    expect(tabIds()).toEqual(['s:s2', 's:s1']);
    expect(activeTab()).toBe('s:s1');
    expect(navs).toEqual([]); // restoring reports nothing

    fireEvent.click(document.querySelector('.cq-tab[data-tab-id="s:s2"]')!);
    expect(navs.at(-1)).toEqual({ panel: 'sessions', projectId: P, tabId: 's:s2' });
    expect(activeTab()).toBe('s:s2');
    expect(storedTabs().activeId).toBe('s:s2');
    // The first chat stays mounted (hidden) so it keeps its stream.
    expect(document.querySelector('.cq-tab-content[data-tab-id="s:s1"]')?.hasAttribute('hidden')).toBe(true);

    // Closing the active tab activates the last remaining one and the route stops naming the closed tab.
    fireEvent.click(document.querySelector('.cq-tab[data-tab-id="s:s2"] .cq-tab-close')!);
    expect(tabIds()).toEqual(['s:s1']);
    expect(activeTab()).toBe('s:s1');
    expect(navs.at(-1)?.tabId).toBe('s:s1');
    expect(storedTabs()).toEqual({ tabs: [{ id: 's:s1', kind: 'session', ref: 's1' }], activeId: 's:s1' });
  });

  it('restores the stored tabs, dropping invalid entries, and shows the one in front', async () => {
    const NUL = '\u0000';
    localStorage.setItem(
      consoleKeys.tabs(NODE, P),
      JSON.stringify({
        tabs: [
          { id: 'f:src/a.ts', kind: 'file', ref: 'src/a.ts' },
          { id: 'i:x', kind: 'image', ref: 'x' },
          { id: `c:web${NUL}abcdef0123456789`, kind: 'commit', ref: 'abcdef0123456789', repo: 'web' },
        ],
        activeId: 'i:x',
      }),
    );
    const { client } = fakeNode();
    render(<Host client={client} />);
    await screen.findByText('a.ts');
    expect(tabIds()).toEqual(['f:src/a.ts', `c:web${NUL}abcdef0123456789`]);
    expect(activeTab()).toBe(`c:web${NUL}abcdef0123456789`);
    expect(screen.getByText('abcdef…456789')).toBeTruthy();
    // The tools' views come with their code, fetched when the first of them shows.
    await waitFor(() => expect(document.querySelector('.cq-tab-content:not([hidden]) [data-testid="commit-view"]')).toBeTruthy());
  });

  it('closes the restored tabs of chats the node no longer has, with a notice, and keeps the others', async () => {
    localStorage.setItem(
      consoleKeys.tabs(NODE, P),
      JSON.stringify({
        tabs: [
          { id: 's:gone', kind: 'session', ref: 'gone' },
          { id: 's:s1', kind: 'session', ref: 's1' },
          { id: 'f:src/a.ts', kind: 'file', ref: 'src/a.ts' },
        ],
        activeId: 's:gone',
      }),
    );
    const { client } = fakeNode();
    const navs: ConsoleNav[] = [];
    render(<Host client={client} initial={{ panel: 'sessions', projectId: P, tabId: 's:gone' }} onNav={(n) => navs.push(n)} />);
    await screen.findByText('已关闭此节点上已不存在的对话的标签页');
    expect(tabIds()).toEqual(['s:s1', 'f:src/a.ts']);
    expect(storedTabs().tabs.map((t: { id: string }) => t.id)).toEqual(['s:s1', 'f:src/a.ts']);
    // The route no longer names the closed tab, so a reload does not bring it back.
    expect(navs.at(-1)?.tabId).not.toBe('s:gone');
  });

  it('keeps a chat opened while the first chat list was on its way, though the list does not name it yet', async () => {
    let answer: (list: unknown[]) => void = () => undefined;
    const first = new Promise<unknown[]>((resolve) => (answer = resolve));
    // Later lists are on their way too when the first one arrives.
    const listSessions = vi.fn(() => (listSessions.mock.calls.length === 1 ? first : new Promise<unknown[]>(() => undefined)));
    const { client } = fakeNode({ listSessions });
    render(<Host client={client} />);
    await waitFor(() => expect(document.querySelector('.cq-new-session')).toBeTruthy());
    fireEvent.click(document.querySelector('.cq-new-session')!);
    await waitFor(() => expect(tabIds()).toEqual(['s:new1']));
    // The list asked for before the chat existed comes last.
    await act(async () => answer([{ sessionId: 's1', name: 'First', status: 'completed', messageCount: 4 }]));
    await act(async () => {});
    expect(tabIds()).toEqual(['s:new1']);
    expect(screen.queryByText('已关闭此节点上已不存在的对话的标签页')).toBeNull();
  });

  it('says nothing when every restored chat tab is still there', async () => {
    localStorage.setItem(consoleKeys.tabs(NODE, P), JSON.stringify({ tabs: [{ id: 's:s2', kind: 'session', ref: 's2' }], activeId: 's:s2' }));
    const { client, mock } = fakeNode();
    render(<Host client={client} />);
    await waitFor(() => expect(mock.listSessions).toHaveBeenCalled());
    await screen.findByText('Second', { selector: '.cq-session-item .cq-session-name' });
    expect(tabIds()).toEqual(['s:s2']);
    expect(screen.queryByText('已关闭此节点上已不存在的对话的标签页')).toBeNull();
  });

  it('keeps the stored panel width and stores a new one after a drag', async () => {
    localStorage.setItem(consoleKeys.panelWidth(NODE), '300');
    const { client } = fakeNode();
    render(<Host client={client} />);
    await screen.findByText('First', { selector: '.cq-session-item .cq-session-name' });
    const side = document.querySelector<HTMLElement>('.cq-side')!;
    expect(side.style.width).toBe('300px');
    // jsdom has no PointerEvent: mouse events of the pointer types carry the coordinates.
    const pointer = (type: string, clientX: number) => new MouseEvent(type, { bubbles: true, clientX, button: 0 });
    act(() => void document.querySelector('.cq-resizer')!.dispatchEvent(pointer('pointerdown', 100)));
    expect(document.body.classList.contains('cq-resizing')).toBe(true);
    act(() => void window.dispatchEvent(pointer('pointermove', 150)));
    expect(side.style.width).toBe('350px');
    act(() => void window.dispatchEvent(pointer('pointerup', 150)));
    expect(document.body.classList.contains('cq-resizing')).toBe(false);
    expect(localStorage.getItem(consoleKeys.panelWidth(NODE))).toBe('350');
    fireEvent.doubleClick(document.querySelector('.cq-resizer')!);
    expect(localStorage.getItem(consoleKeys.panelWidth(NODE))).toBe('260');
  });
});

describe('NodeConsole new chat', () => {
  // The local node lists an unused chat with an empty message list rather than a count.
  it.each([{ messageCount: 0 }, { messages: [] }])('reuses an empty idle chat (%j) instead of creating one', async (count) => {
    const { client, mock } = fakeNode({
      listSessions: vi.fn(async () => [{ sessionId: 'e1', name: '', status: 'idle', ...count, permissionMode: 'plan' }]),
    });
    const navs: ConsoleNav[] = [];
    render(<Host client={client} onNav={(n) => navs.push(n)} />);
    await screen.findByText('新对话', { selector: '.cq-session-item .cq-session-name' });
    fireEvent.click(document.querySelector('.cq-new-session')!);
    await screen.findByTestId('chat-view');
    expect(mock.createSession).not.toHaveBeenCalled();
    expect(mock.setSessionMode).toHaveBeenCalledWith(P, 'e1', 'auto');
    expect(navs.at(-1)).toEqual({ panel: 'sessions', projectId: P, tabId: 's:e1' });
  });

  it('shows a failed creation as an alert until closed', async () => {
    const { client } = fakeNode({ createSession: vi.fn(async () => Promise.reject(new Error('disk full'))) });
    render(<Host client={client} />);
    await screen.findByText('First', { selector: '.cq-session-item .cq-session-name' });
    fireEvent.click(document.querySelector('.cq-new-session')!);
    const alert = await screen.findByText('disk full');
    fireEvent.click(alert.parentElement!.querySelector('button')!);
    expect(screen.queryByText('disk full')).toBeNull();
  });
});

describe('NodeConsole first load', () => {
  it('shows the unreachable panel and retries after 2, 4, 8, 16, 30 s; retry starts over', async () => {
    vi.useFakeTimers();
    const listProjects = vi.fn(async () => Promise.reject(new Error('Failed to fetch')));
    const { client } = fakeNode({ listProjects });
    render(<Host client={client} />);
    await act(async () => {});
    expect(document.querySelector('.cq-node-down h3')?.textContent).toBe('节点不可用');
    expect(listProjects).toHaveBeenCalledTimes(1);
    for (const seconds of [2, 4, 8, 16, 30, 30]) {
      const before = listProjects.mock.calls.length;
      await act(async () => void vi.advanceTimersByTime(seconds * 1000 - 1));
      expect(listProjects).toHaveBeenCalledTimes(before);
      await act(async () => void vi.advanceTimersByTime(1));
      expect(listProjects).toHaveBeenCalledTimes(before + 1);
    }
    const before = listProjects.mock.calls.length;
    await act(async () => void fireEvent.click(screen.getByText('重试')));
    expect(listProjects).toHaveBeenCalledTimes(before + 1);
    await act(async () => void vi.advanceTimersByTime(2000));
    expect(listProjects).toHaveBeenCalledTimes(before + 2);

    listProjects.mockImplementation(async () => [{ id: P, name: 'Alpha' }] as never);
    await act(async () => void vi.advanceTimersByTime(4000));
    expect(document.querySelector('.cq-node-down')).toBeNull();
    await act(async () => void vi.advanceTimersByTime(60_000));
    expect(listProjects).toHaveBeenCalledTimes(before + 3);
  });

  it('shows the clock-skew texts for a clock error', async () => {
    const { client } = fakeNode({ listProjects: vi.fn(async () => Promise.reject(Object.assign(new Error('x'), { code: 'clock_skew' }))) });
    render(<Host client={client} />);
    expect(await screen.findByText('设备时间不准', { selector: 'h3' })).toBeTruthy();
  });

  it('gives the local node its default workspace once', async () => {
    const { client, mock } = fakeNode({ listProjects: vi.fn(async () => []) });
    render(<NodeConsole client={client} nodeIsLocal />);
    await screen.findByText('我的工作区', { selector: '.cq-project-name' });
    expect(mock.createProject).toHaveBeenCalledWith({ name: '我的工作区' });
    expect(localStorage.getItem(consoleKeys.autoSetup(NODE))).toBe('1');
    cleanup();
    render(<NodeConsole client={client} nodeIsLocal />);
    await screen.findByText('还没有工作区，点下面的按钮创建一个就能开始');
    expect(mock.createProject).toHaveBeenCalledTimes(1);
  });
});

describe('NodeConsole panel settings', () => {
  it('turns panels on and off, stores the choice per node, and moves off a hidden current panel', async () => {
    const { client } = fakeNode();
    render(<Host client={client} />);
    await screen.findByText('First', { selector: '.cq-session-item .cq-session-name' });
    const railPanels = () => Array.from(document.querySelectorAll('.cq-rail-btn[data-panel]')).map((el) => el.getAttribute('data-panel'));
    expect(railPanels()).toEqual(['sessions']);

    fireEvent.click(document.querySelector('.cq-rail-settings')!);
    fireEvent.click(document.querySelector('.cq-panel-settings input[data-panel="terminal"]')!);
    expect(railPanels()).toEqual(['sessions', 'terminal']);
    expect(JSON.parse(localStorage.getItem(consoleKeys.panels(NODE))!)).toEqual({ terminal: true });

    // Turning the current panel off makes the first visible one current.
    fireEvent.click(document.querySelector('.cq-panel-settings input[data-panel="sessions"]')!);
    expect(railPanels()).toEqual(['terminal']);
    expect(document.querySelector('.cq-side')?.getAttribute('data-panel')).toBe('terminal');
    expect(JSON.parse(localStorage.getItem(consoleKeys.panels(NODE))!)).toEqual({ terminal: true, sessions: false });

    // Escape and a press outside close the popover.
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(document.querySelector('.cq-panel-settings')).toBeNull();
    fireEvent.click(document.querySelector('.cq-rail-settings')!);
    fireEvent.pointerDown(document.body);
    expect(document.querySelector('.cq-panel-settings')).toBeNull();

    // With nothing visible the side panel closes.
    fireEvent.click(document.querySelector('.cq-rail-settings')!);
    fireEvent.click(document.querySelector('.cq-panel-settings input[data-panel="terminal"]')!);
    expect(document.querySelector('.cq-side')).toBeNull();
  });
});

describe('tab strip menu', () => {
  it('closes the tabs to the right at once and hides on Escape', () => {
    const onClose = vi.fn();
    const onCloseMany = vi.fn();
    const tabs = ['a', 'b', 'c'].map((id) => ({ id, title: id, icon: 'file' }));
    render(
      <ConsoleTabs
        tabs={tabs}
        activeId="a"
        closeLabel="×"
        onSelect={vi.fn()}
        onClose={onClose}
        onCloseMany={onCloseMany}
        menuLabels={{ one: '关闭', right: '关闭右侧', others: '关闭其他', all: '全部关闭' }}
      />,
    );
    const tabB = document.querySelector('[data-tab-id=b]')!;
    fireEvent.contextMenu(tabB, { clientX: 5000, clientY: 5000 });
    const menu = screen.getByRole('menu');
    // Kept inside the window near its bottom right corner.
    expect(menu.style.left).toBe(`${window.innerWidth - 168}px`);
    fireEvent.click(screen.getByText('关闭右侧'));
    expect(onCloseMany).toHaveBeenCalledWith(new Set(['c']));
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.contextMenu(tabB);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.contextMenu(tabB);
    fireEvent.click(screen.getByText('关闭'));
    expect(onClose).toHaveBeenCalledWith('b');
  });
});

describe('tab strip overflow', () => {
  it.each([
    // tab right edges, strip right edge, tabs shown
    [[100, 200, 300], 300, 3],
    [[100, 200, 300, 400], 350, 3],
    [[100, 200, 300, 400], 330, 2],
    [[300, 600], 200, 1],
    [[], 100, 0],
  ])('tabs ending at %j in a strip ending at %i: %i shown', (rights, stripRight, count) => {
    expect(fittingTabCount(rights, stripRight)).toBe(count);
  });

  it('lists the tabs that do not fit in the "more" menu and selects from it', () => {
    let stripWidth = 350;
    // Each tab 100 px wide, laid out from the strip's left edge.
    const rect = vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      const right = this.classList.contains('cq-tabs') ? stripWidth : this.classList.contains('cq-tab') ? (Array.from(this.parentElement!.children).indexOf(this) + 1) * 100 : 0;
      return { left: 0, right, top: 0, bottom: 0, width: right, height: 0, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
    });
    try {
      const onSelect = vi.fn();
      const tabs = ['a', 'b', 'c', 'd', 'e'].map((id) => ({ id, title: 'tab ' + id, icon: 'file' }));
      const view = render(<ConsoleTabs tabs={tabs} activeId="e" closeLabel="×" onSelect={onSelect} onClose={vi.fn()} moreLabel="更多标签" />);
      const hidden = () => [...document.querySelectorAll('.cq-tab-overflow')].map((el) => el.getAttribute('data-tab-id'));
      expect(hidden()).toEqual(['d', 'e']);
      fireEvent.click(screen.getByRole('button', { name: '更多标签' }));
      const items = screen.getAllByRole('menuitem');
      expect(items.map((b) => b.textContent)).toEqual(['tab d', 'tab e']);
      expect(items[1].classList.contains('cq-active')).toBe(true);
      fireEvent.click(items[1]);
      expect(onSelect).toHaveBeenCalledWith('e');

      stripWidth = 600;
      view.rerender(<ConsoleTabs tabs={tabs} activeId="e" closeLabel="×" onSelect={onSelect} onClose={vi.fn()} moreLabel="更多标签" />);
      expect(hidden()).toEqual([]);
      expect(screen.queryByRole('button', { name: '更多标签' })).toBeNull();
    } finally {
      rect.mockRestore();
    }
  });
});

describe('NodeConsole git and changes panels', () => {
  const withRepo = () =>
    fakeNode({
      listProjects: vi.fn(async () => [{ id: P, name: 'Alpha', workspaceRoot: '/w' }]),
      gitRepos: vi.fn(async () => ({ repos: [{ path: '', name: 'w' }] })),
      gitStatus: vi.fn(async () => ({ entries: [] })),
      gitRefs: vi.fn(async () => ({ current: 'main', local: [] })),
      getSessionChanges: vi.fn(async () => ({ enabled: true, turns: [{ turn: 3, ts: '2026-01-02T03:04:05Z', files: ['a.txt'] }] })),
    });

  it('opens a project with repositories on the git panel unless the route names a panel', async () => {
    const first = withRepo();
    render(<Host client={first.client} initial={{ projectId: P }} />);
    await waitFor(() => expect(document.querySelector('.cq-side')?.getAttribute('data-panel')).toBe('git'));
    cleanup();
    const second = withRepo();
    render(<Host client={second.client} initial={{ panel: 'sessions', projectId: P }} />);
    await waitFor(() => expect(second.mock.gitRepos).toHaveBeenCalled());
    await act(async () => undefined);
    expect(document.querySelector('.cq-side')?.getAttribute('data-panel')).toBe('sessions');
  });

  it('shows the changes of the chat in front when the route names them', async () => {
    const { client, mock } = withRepo();
    render(<Host client={client} initial={{ panel: 'changes', projectId: P, tabId: 's:s1' }} />);
    await screen.findByText('#3');
    expect(document.querySelector('.cq-side')?.getAttribute('data-panel')).toBe('changes');
    expect(mock.getSessionChanges).toHaveBeenCalledWith(P, 's1');
  });
});

describe('NodeConsole first run and chat actions', () => {
  it.each([
    { name: 'no keyed model and no chat: the onboarding', keyed: false, chats: 0, want: 'onboarding' },
    { name: 'no keyed model but chats: the console as usual', keyed: false, chats: 1, want: 'start-screen' },
    { name: 'a keyed model and no chat: the start screen', keyed: true, chats: 0, want: 'start-screen' },
  ])('$name', async ({ keyed, chats, want }) => {
    const { client } = fakeNode({
      getNodeLlm: vi.fn(async () => ({ providers: [{ id: 'own', hasApiKey: keyed }] })),
      listSessions: vi.fn(async () => (chats ? [{ sessionId: 's1', name: 'First', status: 'completed', messageCount: 2 }] : [])),
    });
    render(<Host client={client} />);
    await screen.findByTestId(want);
    await act(async () => undefined);
    expect(screen.queryByTestId(want === 'onboarding' ? 'start-screen' : 'onboarding')).toBeNull();
  });

  it('deleting the chat in front closes its tab and reads the list again', async () => {
    const deleteSession = vi.fn(async () => undefined);
    const { client, mock } = fakeNode({ deleteSession });
    render(<Host client={client} initial={{ projectId: P, tabId: 's:s1' }} />);
    await screen.findByTestId('chat-view');
    const before = mock.listSessions.mock.calls.length;
    const row = document.querySelector('.cq-session-item[data-session-id="s1"]')!.closest('li')!;
    fireEvent.click(row.querySelector('[data-action="delete"]')!);
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: '删除' }));
    await waitFor(() => expect(deleteSession).toHaveBeenCalledWith(P, 's1'));
    await waitFor(() => expect(tabIds()).toEqual([]));
    expect(mock.listSessions.mock.calls.length).toBeGreaterThan(before);
    await screen.findByTestId('start-screen');
  });
});
