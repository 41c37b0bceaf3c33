import { describe, expect, it } from 'vitest';
import { buildConsolePath, consoleNavOf } from '../../context/router/consoleNav';
import { clampPanelWidth, initialPanelWidth, panelSettingsPlacement, parseStoredPanels, retryDelayMs, togglePanelVisibility, visiblePanels } from './layout';
import { consoleKeys, readJson, writeJson } from './storageKeys';
import { createTabContentKeys } from './tabContentKeys';
import { closeTabs, makeTab, openTab, parseStoredTabs, renameTabPaths, restoreTabs, shortId, tabFromRouteId, tabsToClose, tabTitle, type TabList } from './tabs';

const NUL = '\u0000';

describe('stored tabs', () => {
  it('drops unknown kinds and entries without a ref, and falls back to the last tab', () => {
    const stored = {
      tabs: [
        { id: 's:1', kind: 'session', ref: '1' },
        { id: 'i:x', kind: 'image', ref: 'x' },
        { id: 'f:a', kind: 'file' },
        { id: 'f:b.ts', kind: 'file', ref: 'b.ts', line: 7, repo: 3 },
      ],
      activeId: 'i:x',
    };
    expect(parseStoredTabs(stored)).toEqual({
      tabs: [
        { id: 's:1', kind: 'session', ref: '1' },
        { id: 'f:b.ts', kind: 'file', ref: 'b.ts', line: 7 },
      ],
      activeId: 'f:b.ts',
    });
    for (const junk of [undefined, null, 'x', { tabs: 'no' }]) expect(parseStoredTabs(junk)).toEqual({ tabs: [], activeId: null });
  });

  it('adds the route tab when missing and makes it active', () => {
    const stored = { tabs: [{ id: 's:1', kind: 'session', ref: '1' }], activeId: 's:1' };
    const route = `c:repos/web${NUL}abc123`;
    const list = restoreTabs(stored, route);
    expect(list.activeId).toBe(route);
    expect(list.tabs[1]).toEqual({ id: route, kind: 'commit', ref: 'abc123', repo: 'repos/web' });
    expect(restoreTabs(stored, 'x:nothing')).toEqual(parseStoredTabs(stored));
  });

  it('keeps a commit tab with a NUL through storage and the route', () => {
    localStorage.clear();
    const tab = makeTab('commit', 'deadbeef', { repo: 'sub' });
    expect(tab.id).toBe(`c:sub${NUL}deadbeef`);
    writeJson(consoleKeys.tabs('n', 'p'), { tabs: [tab], activeId: tab.id });
    expect(parseStoredTabs(readJson(consoleKeys.tabs('n', 'p')))).toEqual({ tabs: [tab], activeId: tab.id });
    const path = buildConsolePath({ panel: 'git', projectId: 'p', tabId: tab.id }, '/local');
    expect(path).toContain('%00');
    const back = consoleNavOf(path, '/local');
    expect(back?.tabId).toBe(tab.id);
    expect(tabFromRouteId(back!.tabId!)).toEqual(tab);
  });

  it('reads bad JSON as an absent key', () => {
    localStorage.setItem(consoleKeys.tabs('n', 'bad'), '{');
    expect(readJson(consoleKeys.tabs('n', 'bad'))).toBeUndefined();
  });
});

describe('tab operations', () => {
  const three = { tabs: ['s:a', 's:b', 's:c'].map((id) => makeTab('session', id.slice(2))), activeId: 's:b' };

  it('activates the last remaining tab when the active one closes', () => {
    expect(closeTabs(three, new Set(['s:b'])).activeId).toBe('s:c');
    expect(closeTabs(three, new Set(['s:a'])).activeId).toBe('s:b');
    expect(closeTabs(three, new Set(['s:a', 's:b', 's:c']))).toEqual({ tabs: [], activeId: null });
  });

  it('opens a tab once and updates its line', () => {
    let list = openTab({ tabs: [], activeId: null }, makeTab('file', 'a.ts', { line: 3 }));
    list = openTab(list, makeTab('file', 'a.ts', { line: 9 }));
    expect(list).toEqual({ tabs: [{ id: 'f:a.ts', kind: 'file', ref: 'a.ts', line: 9 }], activeId: 'f:a.ts' });
  });

  it('moves file and diff tabs with a renamed folder, not lookalike siblings', () => {
    const list = {
      tabs: [makeTab('file', 'src/a.ts'), makeTab('diff', 'src/b.ts'), makeTab('file', 'srcx.ts'), makeTab('file', 'src'), makeTab('session', 'src/a.ts')],
      activeId: 'f:src/a.ts',
    };
    const moved = renameTabPaths(list, 'src', 'lib');
    expect(moved.tabs.map((t) => t.id)).toEqual(['f:lib/a.ts', 'd:lib/b.ts', 'f:srcx.ts', 'f:lib', 's:src/a.ts']);
    expect(moved.activeId).toBe('f:lib/a.ts');
  });

  // Tabs written as "id" or "id#line", the tab in front marked with "*".
  const written = (specs: string[]): TabList => {
    const tabs = specs.map((spec) => {
      const [id, line] = spec.replace('*', '').split('#') as [string, string | undefined];
      const tab = tabFromRouteId(id)!;
      return line ? { ...tab, line: Number(line) } : tab;
    });
    const front = specs.find((spec) => spec.endsWith('*'));
    return { tabs, activeId: front ? front.replace('*', '').split('#')[0]! : null };
  };
  const writtenOf = (list: TabList) => list.tabs.map((t) => t.id + (t.line !== undefined ? '#' + t.line : '') + (t.id === list.activeId ? '*' : ''));

  it.each([
    ['a file renamed to a name it starts', ['f:a', 'f:abc*', 'f:a.md'], 'a', 'ab', ['f:ab', 'f:abc*', 'f:a.md']],
    ['a folder moved into a sibling', ['f:src/a.ts', 'f:lib/b.ts', 'f:src/deep/c.ts*', 'd:src/a.ts'], 'src', 'lib/src', ['f:lib/src/a.ts', 'f:lib/b.ts', 'f:lib/src/deep/c.ts*', 'd:lib/src/a.ts']],
    ['a file moved up to the root', ['s:chat', 'f:docs/x.md#4*'], 'docs/x.md', 'x.md', ['s:chat', 'f:x.md#4*']],
    ['onto an open file, the follower in front', ['f:a.ts#1*', 'f:b.ts#2'], 'a.ts', 'b.ts', ['f:b.ts#1*']],
    ['onto an open file in front', ['f:a.ts#1', 'f:b.ts#2*'], 'a.ts', 'b.ts', ['f:b.ts#2*']],
    ['onto an open file, neither in front', ['s:chat*', 'f:b.ts#2', 'f:a.ts#1'], 'a.ts', 'b.ts', ['s:chat*', 'f:b.ts#1']],
    ['a folder moved onto an open file in front', ['f:x/n.md#1', 'f:y/x/n.md#2*', 'f:x/m.md'], 'x', 'y/x', ['f:y/x/n.md#2*', 'f:y/x/m.md']],
  ])('tabs follow %s, each in its place', (_case, before, from, to, after) => {
    expect(writtenOf(renameTabPaths(written(before), from, to))).toEqual(after);
  });

  it('leaves the list itself when no tab follows', () => {
    const list = written(['f:ab*', 's:a', 'f:a.md']);
    expect(renameTabPaths(list, 'a', 'b')).toBe(list);
    expect(renameTabPaths(list, 'ab', 'ab')).toBe(list);
  });

  it('carries tab content keys over a rename, and gives a tab opened on the old path a new one', () => {
    const keys = createTabContentKeys();
    const [a, b, c] = [keys.keyOf('f:a.ts'), keys.keyOf('f:b.ts'), keys.keyOf('f:c.ts')];
    keys.follow(new Map([['f:a.ts', 'f:x/a.ts']]), 'f:c.ts');
    expect(keys.keyOf('f:x/a.ts')).toBe(a);
    expect([a, b, c]).not.toContain(keys.keyOf('f:a.ts'));
    // Onto the tab in front: that tab keeps its own key. Onto another: the follower brings its key.
    keys.follow(new Map([['f:x/a.ts', 'f:c.ts']]), 'f:c.ts');
    expect(keys.keyOf('f:c.ts')).toBe(c);
    keys.follow(new Map([['f:c.ts', 'f:b.ts']]), 'f:a.ts');
    expect(keys.keyOf('f:b.ts')).toBe(c);
  });

  it('titles tabs', () => {
    const names = (id: string) => (id === 'named' ? 'My chat' : undefined);
    expect(tabTitle(makeTab('session', 'named'), names, '新对话')).toBe('My chat');
    expect(tabTitle(makeTab('session', 'other'), names, '新对话')).toBe('新对话');
    expect(tabTitle(makeTab('commit', '0123456789abcdef0123'), names, '')).toBe('012345…ef0123');
    expect(tabTitle(makeTab('terminal', 't1', { label: 'build' }), names, '')).toBe('build');
    expect(tabTitle(makeTab('diff', 'a/b/c.ts'), names, '')).toBe('c.ts');
    expect(shortId('12345678901234')).toBe('12345678901234');
  });
});

describe('layout', () => {
  it.each([
    [null, 260],
    ['150', 260],
    ['abc', 260],
    ['', 260],
    ['300', 300],
  ])('initial width from %j', (stored, width) => {
    expect(initialPanelWidth(stored)).toBe(width);
  });

  it.each([
    [900, 1000, 628],
    [100, 1000, 180],
    [300, 400, 180],
    [900, null, 900],
    [100, null, 180],
  ])('clamps %i in a workbench of %j', (width, workbench, clamped) => {
    expect(clampPanelWidth(width, workbench)).toBe(clamped);
  });

  it('retries after 2, 4, 8, 16, 30, 30 s', () => {
    expect([0, 1, 2, 3, 4, 5].map(retryDelayMs)).toEqual([2000, 4000, 8000, 16000, 30000, 30000]);
  });

  it('shows panels by stored choice, else by what the project has', () => {
    expect(visiblePanels({}, { hasWorkspace: false, hasRepos: false })).toEqual(['sessions']);
    expect(visiblePanels({}, { hasWorkspace: true, hasRepos: true })).toEqual(['sessions', 'files', 'git']);
    expect(visiblePanels(parseStoredPanels({ sessions: false, terminal: true, files: 'yes' }), { hasWorkspace: false, hasRepos: false })).toEqual([
      'terminal',
    ]);
  });
});

describe('closing from the tab strip menu', () => {
  const strip = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
  it.each([
    ['one', 'b', ['b']],
    ['right', 'b', ['c']],
    ['right', 'c', []],
    ['others', 'b', ['a', 'c']],
    ['all', 'b', ['a', 'b', 'c']],
    ['all', 'gone', []],
  ] as const)('%s on %s closes %j', (scope, id, expected) => {
    expect([...tabsToClose(strip, id, scope)]).toEqual(expected);
  });
});

describe('panel settings', () => {
  it('keeps the popover inside the window and flips it above a button near the bottom', () => {
    const view = { width: 1000, height: 800 };
    expect(panelSettingsPlacement({ top: 100, bottom: 136, right: 52 }, view)).toEqual({ left: 60, top: 142 });
    // Too little room below, enough above: anchored by its bottom just over the button.
    expect(panelSettingsPlacement({ top: 700, bottom: 736, right: 52 }, view)).toEqual({ left: 60, bottom: 106 });
    // Not enough room above either: stays below.
    expect(panelSettingsPlacement({ top: 150, bottom: 186, right: 52 }, { width: 1000, height: 300 })).toEqual({ left: 60, top: 192 });
    // A narrow window keeps it 8 px inside its right edge.
    expect(panelSettingsPlacement({ top: 0, bottom: 36, right: 52 }, { width: 200, height: 800 }).left).toBe(8);
  });

  it('stores one change over the stored choices and leaves the other defaults alone', () => {
    expect(togglePanelVisibility({}, 'terminal', true)).toEqual({ terminal: true });
    expect(togglePanelVisibility({ files: false }, 'git', false)).toEqual({ files: false, git: false });
    const shown = visiblePanels(togglePanelVisibility({}, 'sessions', false), { hasWorkspace: true, hasRepos: true });
    expect(shown).toEqual(['files', 'git']);
  });
});
