// The console's chrome and header for its host: the actions (new chat, panels, the chat's changes, then
// what the chat in front adds), the title and tabs, and the header with the node and the project picker.

import { useEffect, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import type { ConsoleNav } from '../../context/router';
import type { ConsoleLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import type { ChromeAction, ConsoleChrome } from '../chrome';
import type { StripTab } from './ConsoleTabs';
import type { PanelId } from './layout';
import { PANEL_ICON, PANEL_LABEL } from './panelNames';
import type { TabList } from './tabs';

export interface ConsoleChromeHost {
  labels: ConsoleLabels;
  chromeMode: boolean;
  narrow: boolean;
  view: 'panel' | 'main';
  setView: (view: 'panel' | 'main') => void;
  go: (nav: ConsoleNav) => void;
  list: TabList;
  stripTabs: StripTab[];
  selectTab: (id: string) => void;
  closeTab: (id: string) => void;
  panels: PanelId[];
  panel: PanelId | null;
  showChanges: boolean;
  choosePanel: (id: PanelId) => void;
  panelPicked: MutableRefObject<boolean>;
  setPanelOpen: (open: boolean) => void;
  showPanelView: () => void;
  activeChat: string | null;
  newChat: () => Promise<void>;
  nodeInfo: { open: () => void };
  dialogs: { openProjects: () => void };
  nodeName: string;
  projectId: string | null;
  projectName: string;
  load: { projects: { length: number } };
  down: boolean;
  downTitle: string;
  shownError: string | null;
  onChrome?: (chrome: ConsoleChrome) => void;
  onHeader?: (header: React.ReactElement | null) => void;
  props: { nodeNamedByHost?: boolean; headerExtra?: ReactNode };
}

export function useConsoleChrome(host: ConsoleChromeHost) {
  const { labels, chromeMode, narrow, view, setView, go, list, stripTabs, selectTab, closeTab, panels, panel, showChanges, choosePanel, panelPicked, setPanelOpen, showPanelView } = host;
  const { activeChat, newChat, nodeInfo, dialogs, nodeName, projectId, projectName, load, down, downTitle, shownError, onChrome, onHeader, props } = host;
  // Chrome and header for the host: the console's actions, then those the chat in front adds.
  // The dialogs' openers change with every render; the actions reach them through a reference.
  const openProjectsRef = useRef(dialogs.openProjects);
  openProjectsRef.current = dialogs.openProjects;
  const [viewActions, setViewActions] = useState<{ tabId: string; actions: readonly ChromeAction[] } | null>(null);
  const frontActions = viewActions && viewActions.tabId === list.activeId ? viewActions.actions : null;
  const actions: ChromeAction[] = useMemo(
    () => [
      { id: 'new-session', label: labels.newSession, icon: 'plus', onSelect: () => void newChat() },
      // Without the header, the node and its projects are reached from the menu.
      ...(chromeMode
        ? [
            { id: 'node-info', label: labels.nodeInfo, icon: 'server', onSelect: () => nodeInfo.open() },
            { id: 'manage-projects', label: labels.manageProjects, icon: 'folder', onSelect: () => openProjectsRef.current() },
          ]
        : []),
      ...panels.map((id) => ({ id, label: labels[PANEL_LABEL[id]], icon: PANEL_ICON[id], active: id === panel && !showChanges && view === 'panel', onSelect: () => choosePanel(id) })),
      ...(activeChat || showChanges
        ? [
            {
              id: 'changes',
              label: labels.railChanges,
              icon: 'layers',
              active: showChanges && view === 'panel',
              onSelect: () => {
                panelPicked.current = true;
                setPanelOpen(true);
                setView('panel');
                go({ panel: 'changes' });
              },
            },
          ]
        : []),
      ...(frontActions ?? []),
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [labels, panels.join(','), panel, view, newChat, frontActions, chromeMode, nodeInfo.open, activeChat, showChanges],
  );
  const chromeRef = useRef<ConsoleChrome | null>(null);
  useEffect(() => {
    const activeTitle = stripTabs.find((t) => t.id === list.activeId)?.title;
    const subtitle = [nodeName, projectName].filter(Boolean).join(' › ');
    const chrome: ConsoleChrome = {
      title: activeTitle || projectName || labels.newSession,
      ...(subtitle ? { subtitle } : {}),
      ...(narrow && view === 'main' && list.activeId !== null && panels.length > 0 ? { back: showPanelView } : {}),
      actions,
      tabs: stripTabs.map((t) => ({ ...t, active: t.id === list.activeId, closable: true })),
      onSelectTab: selectTab,
      onCloseTab: closeTab,
    };
    chromeRef.current = chrome;
    onChrome?.(chrome);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [onChrome, actions, JSON.stringify(stripTabs), list.activeId, nodeName, projectName, selectTab, closeTab, narrow, view, panels.length]);

  // The current project opens the project manager, except while the node cannot be reached.
  const projectPicker = useMemo(
    () =>
      !down && projectId ? (
        <button type="button" className="cq-project-name cq-project-switch" title={labels.manageProjects} onClick={dialogs.openProjects}>
          {projectName}
        </button>
      ) : null,
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [down, projectId, projectName, labels.manageProjects],
  );
  const header = useMemo(() => (
    <div className="cq-frame-header">
      <button
        type="button"
        className={'cq-frame-header-node' + (props.nodeNamedByHost ? ' cq-frame-header-node-icon' : '')}
        data-action="node-info"
        title={props.nodeNamedByHost ? `${labels.nodeInfo} · ${nodeName}` : undefined}
        aria-label={props.nodeNamedByHost ? `${labels.nodeInfo} · ${nodeName}` : undefined}
        onClick={() => nodeInfo.open()}
      >
        {props.nodeNamedByHost ? <Icon name="server" size={15} /> : nodeName}
      </button>
      {down ? (
        <span className="cq-frame-pill cq-frame-pill-danger">{downTitle}</span>
      ) : (
        <>
          <span className="cq-frame-header-label">{labels.projectLabel}</span>
          <span className="cq-frame-header-sep">›</span>
          {projectPicker ?? <span className="cq-frame-header-project">{projectName}</span>}
          {load.projects.length > 0 && shownError && <span className="cq-frame-header-error">{shownError}</span>}
        </>
      )}
      {props.headerExtra}
    </div>
    // eslint-disable-next-line react-hooks/exhaustive-deps
  ), [nodeInfo.open, nodeName, props.nodeNamedByHost, labels.nodeInfo, down, downTitle, labels.projectLabel, projectName, projectPicker, load.projects.length, shownError, props.headerExtra]);
  useEffect(() => {
    onHeader?.(header);
  }, [onHeader, header]);
  useEffect(() => () => onHeader?.(null), [onHeader]);

  return { chromeRef, setViewActions, projectPicker };
}
