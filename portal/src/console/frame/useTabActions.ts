// What the console does with its tabs: open a chat or a tool's tab, bring one to the front, close some,
// follow renamed paths, keep shown tab contents mounted and let one tab fill the console.

import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import type { ConsoleNav } from '../../context/router';
import type { NodeClient } from '../../lib/node';
import type { FrameSlotProps } from './slots/slotProps';
import { createTabContentKeys } from './tabContentKeys';
import { closeTabs, makeTab, openTab, panelOfTab, renamedTabIds, renameTabPaths, type ConsoleTab, type TabList } from './tabs';
import type { NodeProject } from './useNodeProjects';

export interface TabActionsHost {
  client: NodeClient;
  project: NodeProject | null;
  projectId: string | null;
  list: TabList;
  update: (change: (list: TabList) => TabList) => void;
  go: (nav: ConsoleNav) => void;
  currentRef: MutableRefObject<ConsoleNav>;
  setView: (view: 'panel' | 'main') => void;
  offline: boolean;
  nodeIsLocal: boolean;
}

export function useTabActions({ client, project, projectId, list, update, go, currentRef, setView, offline, nodeIsLocal }: TabActionsHost) {
  const openChat = useCallback(
    (sessionId: string) => {
      update((l) => openTab(l, makeTab('session', sessionId)));
      setView('main');
      go({ panel: 'sessions', tabId: 's:' + sessionId });
    },
    [update, go],
  );
  const selectTab = useCallback(
    (id: string) => {
      update((l) => ({ ...l, activeId: id }));
      setView('main');
      const tabPanel = panelOfTab(id);
      go(tabPanel ? { panel: tabPanel, tabId: id } : { tabId: id });
    },
    [update, go],
  );
  const closeMany = useCallback(
    (ids: ReadonlySet<string>) => {
      const next = closeTabs(list, ids);
      update((l) => closeTabs(l, ids));
      // The route must not keep naming a closed tab, or a reload would bring it back.
      if (ids.has(currentRef.current.tabId ?? '') || (list.activeId !== null && ids.has(list.activeId))) go({ tabId: next.activeId ?? undefined });
    },
    [list, update, go],
  );
  const closeTab = useCallback((id: string) => closeMany(new Set([id])), [closeMany]);
  const active = list.tabs.find((t) => t.id === list.activeId) ?? null;

  // What the workspace tools' panels and tabs get from the frame.
  const openToolTab = useCallback(
    (tab: ConsoleTab) => {
      update((l) => openTab(l, tab));
      setView('main');
      const tabPanel = panelOfTab(tab.id);
      go(tabPanel ? { panel: tabPanel, tabId: tab.id } : { tabId: tab.id });
    },
    [update, go],
  );

  // Tab contents are kept once shown, so a chat keeps its stream and scroll position.
  const [mounted, setMounted] = useState<ReadonlySet<string>>(new Set());
  const [tabKeys] = useState(createTabContentKeys);
  // One tab may fill the whole console; another tab becoming active, closing it or Escape ends that.
  const [maximized, setMaximized] = useState<string | null>(null);
  // The list as the renames of this event left it: a move of several entries reports each in turn.
  const renamedList = useRef<TabList>(list);
  renamedList.current = list;
  const renameTabs = useCallback(
    (from: string, to: string) => {
      const before = renamedList.current;
      const moved = renamedTabIds(before.tabs, from, to);
      if (moved.size === 0) return;
      const next = renameTabPaths(before, from, to);
      renamedList.current = next;
      tabKeys.follow(moved, before.activeId);
      update((l) => renameTabPaths(l, from, to));
      setMounted((m) => new Set([...m].map((id) => moved.get(id) ?? id)));
      setMaximized((id) => (id !== null ? moved.get(id) ?? id : id));
      // The route follows the tab in front, or a reload would open the old path again.
      const routeTab = currentRef.current.tabId ?? before.activeId;
      const movedTo = routeTab ? moved.get(routeTab) : undefined;
      if (movedTo !== undefined) go({ tabId: movedTo });
    },
    [tabKeys, update, go],
  );
  const slotBase: FrameSlotProps | null =
    projectId && project
      ? { client, projectId, project, openTab: openToolTab, closeTab, renameTabs, go, offline, nodeIsLocal, activeTabId: list.activeId, sessionId: active?.kind === 'session' ? active.ref : null }
      : null;
  useEffect(() => {
    setMounted(new Set());
  }, [projectId]);
  useEffect(() => {
    if (active && !mounted.has(active.id)) setMounted((m) => new Set(m).add(active.id));
  }, [active, mounted]);
  const isMaximized = maximized !== null && maximized === list.activeId;
  useEffect(() => {
    if (maximized !== null && maximized !== list.activeId) setMaximized(null);
  }, [maximized, list.activeId]);
  useEffect(() => {
    if (!isMaximized) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented) setMaximized(null);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [isMaximized]);

  return { openChat, selectTab, closeMany, closeTab, active, openToolTab, mounted, tabKeys, maximized, setMaximized, isMaximized, slotBase };
}
