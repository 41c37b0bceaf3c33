// The console's side panels: which show (stored per node, the workspace tools only with a workspace, git
// only with repositories), which is in front, opening and hiding them from the rail, and on narrow screens
// the switch between the panel and the tab in front.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { ConsoleNav, ConsolePanel } from '../../context/router';
import type { NodeClient } from '../../lib/node';
import { parseStoredPanels, togglePanelVisibility, visiblePanels, type PanelId } from './layout';
import { consoleKeys, readJson, writeJson } from './storageKeys';
import type { NodeProject } from './useNodeProjects';

export interface SidePanelsHost {
  client: NodeClient;
  node: string;
  project: NodeProject | null;
  projectId: string | null;
  /** The host's route, and the console's navigation as it stands. */
  nav: ConsoleNav | undefined;
  current: ConsoleNav;
  go: (nav: ConsoleNav) => void;
  narrow: boolean;
  view: 'panel' | 'main';
  setView: (view: 'panel' | 'main') => void;
}

export function useSidePanels({ client, node, project, projectId, nav, current, go, narrow, view, setView }: SidePanelsHost) {
  const [storedPanels, setStoredPanels] = useState(() => parseStoredPanels(readJson(consoleKeys.panels(node))));
  const [hasRepos, setHasRepos] = useState(false);
  useEffect(() => {
    setHasRepos(false);
    if (!projectId || !project?.workspaceRoot) return;
    let cancelled = false;
    Promise.resolve()
      .then(() => client.gitRepos<unknown>(projectId))
      .then((answer) => {
        const repos = Array.isArray(answer) ? answer : (answer as { repos?: unknown } | null)?.repos;
        if (!cancelled) setHasRepos(Array.isArray(repos) && repos.length > 0);
      })
      .catch(() => undefined);
    return () => {
      cancelled = true;
    };
  }, [client, projectId, project?.workspaceRoot]);
  const panels = visiblePanels(storedPanels, { hasWorkspace: !!project?.workspaceRoot, hasRepos });
  const wantedPanel = (current.panel ?? 'sessions') as ConsolePanel;
  const panel: PanelId | null = panels.includes(wantedPanel as PanelId) ? (wantedPanel as PanelId) : panels[0] ?? null;
  // The chat's changes have no rail button: they show in the side panel while the route names them.
  const showChanges = wantedPanel === 'changes' && !!projectId;
  const [panelOpen, setPanelOpen] = useState(true);
  // Until the user picks a panel in this project, a project with repositories opens on the git panel,
  // unless the route names a panel or git is turned off.
  const panelPicked = useRef(false);
  useEffect(() => {
    panelPicked.current = false;
  }, [projectId]);
  useEffect(() => {
    if (hasRepos && !panelPicked.current && !nav?.panel && panels.includes('git') && current.panel !== 'git') go({ panel: 'git' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hasRepos]);
  const choosePanel = (id: PanelId) => {
    panelPicked.current = true;
    // The current panel's button hides the panel only where it shows: on a narrow screen in front of a
    // tab it brings the panel back instead.
    if (id === panel && panelOpen && (!narrow || view === 'panel')) {
      setPanelOpen(false);
      setView('main');
      return;
    }
    setPanelOpen(true);
    setView('panel');
    go({ panel: id });
  };

  // Narrow screens: back from a tab to the side panel (the rail and the chat list).
  const showPanelView = useCallback(() => {
    setPanelOpen(true);
    setView('panel');
  }, []);

  const togglePanel = (id: PanelId, on: boolean) => {
    const next = togglePanelVisibility(storedPanels, id, on);
    setStoredPanels(next);
    writeJson(consoleKeys.panels(node), next);
    if (on) {
      setPanelOpen(true);
      setView('panel');
    }
  };

  return { panels, panel, showChanges, panelOpen, setPanelOpen, panelPicked, choosePanel, showPanelView, togglePanel };
}
