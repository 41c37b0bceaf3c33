// The console's tabs: ids, what a stored list or a route id gives back, titles, and the list operations.

export type TabKind = 'session' | 'file' | 'diff' | 'commit' | 'terminal';

export interface ConsoleTab {
  id: string;
  kind: TabKind;
  ref: string;
  repo?: string;
  label?: string;
  line?: number;
}

export interface TabList {
  tabs: ConsoleTab[];
  activeId: string | null;
}

const KINDS: readonly TabKind[] = ['session', 'file', 'diff', 'commit', 'terminal'];
const PREFIX: Record<TabKind, string> = { session: 's:', file: 'f:', diff: 'd:', commit: 'c:', terminal: 't:' };
const NUL = '\u0000';

export function tabId(kind: TabKind, ref: string, repo?: string): string {
  if (kind === 'commit' && repo) return `c:${repo}${NUL}${ref}`;
  return PREFIX[kind] + ref;
}

export function makeTab(kind: TabKind, ref: string, extra: { repo?: string; label?: string; line?: number } = {}): ConsoleTab {
  const tab: ConsoleTab = { id: tabId(kind, ref, extra.repo), kind, ref };
  if (extra.repo) tab.repo = extra.repo;
  if (extra.label !== undefined) tab.label = extra.label;
  if (extra.line !== undefined) tab.line = extra.line;
  return tab;
}

/** The tab a route's tab id names; "c:" ids carry the repository before the first NUL. */
export function tabFromRouteId(id: string): ConsoleTab | null {
  const value = id.slice(2);
  if (value === '') return null;
  switch (id.slice(0, 2)) {
    case 's:':
      return makeTab('session', value);
    case 'f:':
      return makeTab('file', value);
    case 'd:':
      return makeTab('diff', value);
    case 't:':
      return makeTab('terminal', value);
    case 'c:': {
      const nul = value.indexOf(NUL);
      return nul < 0 ? makeTab('commit', value) : makeTab('commit', value.slice(nul + 1), { repo: value.slice(0, nul) });
    }
    default:
      return null;
  }
}

/** A stored tab list: entries without a text id and ref or with an unknown kind are dropped. */
export function parseStoredTabs(value: unknown): TabList {
  const record = (value && typeof value === 'object' ? value : {}) as { tabs?: unknown; activeId?: unknown };
  const tabs: ConsoleTab[] = [];
  for (const entry of Array.isArray(record.tabs) ? record.tabs : []) {
    const e = (entry ?? {}) as Record<string, unknown>;
    if (typeof e.id !== 'string' || typeof e.ref !== 'string' || !KINDS.includes(e.kind as TabKind)) continue;
    const tab: ConsoleTab = { id: e.id, kind: e.kind as TabKind, ref: e.ref };
    if (typeof e.repo === 'string') tab.repo = e.repo;
    if (typeof e.label === 'string') tab.label = e.label;
    if (typeof e.line === 'number' && Number.isFinite(e.line)) tab.line = e.line;
    tabs.push(tab);
  }
  const stored = typeof record.activeId === 'string' && tabs.some((t) => t.id === record.activeId) ? record.activeId : null;
  return { tabs, activeId: stored ?? tabs[tabs.length - 1]?.id ?? null };
}

/** The list as restored for a project: the route's tab added when missing and made active. */
export function restoreTabs(stored: unknown, routeTabId: string | null | undefined): TabList {
  const list = parseStoredTabs(stored);
  if (!routeTabId) return list;
  const tab = tabFromRouteId(routeTabId);
  if (!tab) return list;
  const tabs = list.tabs.some((t) => t.id === routeTabId) ? list.tabs : [...list.tabs, { ...tab, id: routeTabId }];
  return { tabs, activeId: routeTabId };
}

/** Closing tabs: when the active one goes, the last remaining tab becomes active. */
export function closeTabs(list: TabList, ids: ReadonlySet<string>): TabList {
  const tabs = list.tabs.filter((t) => !ids.has(t.id));
  const activeId = list.activeId !== null && !ids.has(list.activeId) ? list.activeId : tabs[tabs.length - 1]?.id ?? null;
  return { tabs, activeId };
}

export type CloseScope = 'one' | 'right' | 'others' | 'all';

/** The tabs a strip menu entry closes, relative to the tab it was opened on. */
export function tabsToClose(tabs: readonly { id: string }[], id: string, scope: CloseScope): Set<string> {
  const index = tabs.findIndex((t) => t.id === id);
  if (index < 0) return new Set();
  const ids = tabs.map((t) => t.id);
  if (scope === 'one') return new Set([id]);
  if (scope === 'right') return new Set(ids.slice(index + 1));
  if (scope === 'others') return new Set(ids.filter((t) => t !== id));
  return new Set(ids);
}

/** Adds a tab when missing (or updates its line or label) and makes it active. */
export function openTab(list: TabList, tab: ConsoleTab): TabList {
  const index = list.tabs.findIndex((t) => t.id === tab.id);
  if (index < 0) return { tabs: [...list.tabs, tab], activeId: tab.id };
  const tabs = list.tabs.slice();
  tabs[index] = { ...tabs[index]!, ...(tab.line !== undefined ? { line: tab.line } : {}), ...(tab.label !== undefined ? { label: tab.label } : {}) };
  return { tabs, activeId: tab.id };
}

/** The path a rename of `from` to `to` gives `path`: itself or below it moves along, "ab" is not below "a". */
export function renamedPath(path: string, from: string, to: string): string | null {
  if (path === from) return to;
  return path.startsWith(from + '/') ? to + path.slice(from.length) : null;
}

/** The file and diff tabs that follow a rename of `from` to `to`, as old id → new id. */
export function renamedTabIds(tabs: readonly ConsoleTab[], from: string, to: string): Map<string, string> {
  const moved = new Map<string, string>();
  if (from === to || from === '') return moved;
  for (const tab of tabs) {
    if (tab.kind !== 'file' && tab.kind !== 'diff') continue;
    const ref = renamedPath(tab.ref, from, to);
    if (ref !== null) moved.set(tab.id, tabId(tab.kind, ref, tab.repo));
  }
  return moved;
}

/**
 * File and diff tabs at or below `from` follow a rename to `to`, each keeping its place; the tab in front stays
 * in front. A tab already open on a target path would leave two tabs for one path: one is kept, the one in
 * front if either is, else the one that followed (it shows what now lies there).
 */
export function renameTabPaths(list: TabList, from: string, to: string): TabList {
  const moved = renamedTabIds(list.tabs, from, to);
  if (moved.size === 0) return list;
  const followers = new Set(moved.values());
  const frontId = list.activeId !== null ? moved.get(list.activeId) ?? list.activeId : null;
  const tabs: ConsoleTab[] = [];
  for (const tab of list.tabs) {
    const id = moved.get(tab.id);
    if (id === undefined) {
      // A tab the rename lands on: it gives way unless it is the one in front.
      if (followers.has(tab.id) && tab.id !== list.activeId) continue;
      tabs.push(tab);
      continue;
    }
    // The follower gives way to the tab in front that was already there.
    if (id === frontId && list.activeId === id) continue;
    tabs.push({ ...tab, id, ref: renamedPath(tab.ref, from, to)! });
  }
  return { tabs, activeId: frontId };
}

/** Ids longer than 14 characters as their first 6, "…" and last 6. */
export function shortId(id: string): string {
  return id.length > 14 ? `${id.slice(0, 6)}…${id.slice(-6)}` : id;
}

const lastSegment = (path: string) => path.slice(path.lastIndexOf('/') + 1) || path;

export function tabTitle(tab: ConsoleTab, sessionName: (id: string) => string | undefined, untitled: string): string {
  switch (tab.kind) {
    case 'session':
      return sessionName(tab.ref) || untitled;
    case 'commit':
      return shortId(tab.ref);
    case 'terminal':
      return tab.label || shortId(tab.ref);
    default:
      return lastSegment(tab.ref);
  }
}

/** The side panel a tab belongs to, by its prefix. */
export function panelOfTab(id: string): 'sessions' | 'files' | 'git' | 'terminal' | null {
  const prefix = id.slice(0, 2);
  return prefix === 's:' ? 'sessions' : prefix === 'f:' ? 'files' : prefix === 'd:' || prefix === 'c:' ? 'git' : prefix === 't:' ? 'terminal' : null;
}
