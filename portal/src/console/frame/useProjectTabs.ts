// The open tabs of the current project: read from storage when the project changes, joined by the route's
// tab, and written back only under the key of the project they were read for.

import { useCallback, useEffect, useState } from 'react';
import { consoleKeys, readJson, writeJson } from './storageKeys';
import { openTab, restoreTabs, tabFromRouteId, type TabList } from './tabs';

interface ProjectTabs {
  project: string | null;
  list: TabList;
}

const EMPTY: TabList = { tabs: [], activeId: null };

export function useProjectTabs(node: string, projectId: string | null, routeTabId: string | null | undefined) {
  const [state, setState] = useState<ProjectTabs>(() => ({
    project: projectId,
    list: projectId ? restoreTabs(readJson(consoleKeys.tabs(node, projectId)), routeTabId) : EMPTY,
  }));

  // A project change reads that project's list (with the route's tab); without a project there is none.
  const current = state.project === projectId ? state : null;
  useEffect(() => {
    if (current) return;
    setState({ project: projectId, list: projectId ? restoreTabs(readJson(consoleKeys.tabs(node, projectId)), routeTabId) : EMPTY });
    // The route's tab is taken at the read; later route changes go through the effect below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [node, projectId, current]);

  // A tab named by the route is added when missing and becomes active.
  useEffect(() => {
    if (!routeTabId) return;
    const tab = tabFromRouteId(routeTabId);
    if (!tab) return;
    setState((s) => (s.project === projectId && s.project !== null && s.list.activeId !== routeTabId ? { ...s, list: openTab(s.list, { ...tab, id: routeTabId }) } : s));
  }, [routeTabId, projectId]);

  useEffect(() => {
    if (state.project) writeJson(consoleKeys.tabs(node, state.project), state.list);
  }, [node, state]);

  /** Changes the list of the project it was read for; a change for a project no longer current is dropped. */
  const update = useCallback(
    (change: (list: TabList) => TabList) => setState((s) => (s.project === projectId && s.project !== null ? { ...s, list: change(s.list) } : s)),
    [projectId],
  );

  // `readFor`: the project whose stored list `list` is (null until the current project's list is read).
  return { list: current?.list ?? EMPTY, readFor: current?.project ?? null, update };
}
