// The agent console of one node: its projects and their chats, the side panels with their rail, the tab
// strip and the tab contents. It keeps its layout per node and project in storage and follows and reports
// the console route.

import { useCallback, useEffect, useMemo, useRef, useState, type ComponentType, type ReactElement, type ReactNode } from 'react';
import { LabelsProvider, useLabels, type ConsoleLabels } from '../../ui/labels';
import type { ConsoleNav, ConsolePanel } from '../../context/router';
import { Icon } from '../../ui/widgets/Icon';
import type { NodeClient } from '../../lib/node';
import { ChatView } from '../chat/ChatView';
import { useBalanceDialog } from '../chat/useBalanceDialog';
import type { ComposerProps } from '../chat/composerContract';
import { readStored, writeStored } from '../chat/storage';
import { errorMessage, isClockSkewError, isNetworkError, type ChromeAction, type ConsoleChrome } from '../chrome';
import { ConsoleTabs, type StripTab } from './ConsoleTabs';
import { clampPanelWidth, DEFAULT_PANEL_WIDTH, initialPanelWidth, NARROW_QUERY, parseStoredPanels, togglePanelVisibility, visiblePanels, type PanelId } from './layout';
import { PanelSettings } from './PanelSettings';
import { consoleKeys, readJson, writeJson } from './storageKeys';
import { closeTabs, makeTab, openTab, panelOfTab, tabTitle, type ConsoleTab } from './tabs';
import { needsAttention, parsePinned, pinnedFirst, tabIcon, togglePinned } from './marks';
import { useNodeProjects } from './useNodeProjects';
import { useProjectTabs } from './useProjectTabs';
import { useNodeDialogs } from './nodeDialogs';
import { useConsoleNotices } from '../notices';
import type { FrameSlotProps } from './slots/slotProps';
import { TabPlaceholder } from './slots/TabPlaceholder';
import { FilesPanelSlot } from './slots/FilesPanelSlot';
import { GitPanelSlot } from './slots/GitPanelSlot';
import { TerminalPanelSlot } from './slots/TerminalPanelSlot';
import { FileTabSlot } from './slots/FileTabSlot';
import { GitTabSlot } from './slots/GitTabSlot';
import { TerminalTabSlot } from './slots/TerminalTabSlot';
import './nodeConsole.css';

/** A group of nodes the node can be moved to (the node information dialog offers them). */
export interface NodeGroupChoice {
  id: string;
  name: string;
}

export interface NodeConsoleProps {
  client: NodeClient;
  /** The console's texts; given, they are lent to every console component below. */
  labels?: Partial<ConsoleLabels>;
  className?: string;
  initialProjectId?: string;
  nav?: ConsoleNav;
  onNavChange?: (nav: ConsoleNav) => void;
  nodeLabel?: string;
  nodeIsLocal?: boolean;
  offline?: boolean;
  // For the node information dialog: the node's group, the groups it can move to, rename and switch.
  nodeGroupName?: string;
  nodeGroups?: readonly NodeGroupChoice[];
  nodeGroupId?: string;
  onMoveGroup?: (groupId: string) => void | Promise<void>;
  onNodeRename?: (name: string) => void | Promise<void>;
  onSwitchNode?: () => void;
  onOpenCloudAccount?: () => void;
  cloudLoggedIn?: boolean;
  /** Opens the hosted-model top-up for `amount`; `onDone` runs once the top-up went through. */
  onOpenTopup?: (amount?: number, onDone?: () => void) => void;
  onSessionChanged?: () => void;
  /** Display names of the actors of a shared node, and the id of this user's own actor. */
  actorNames?: Readonly<Record<string, string>>;
  selfActorId?: string;
  hideProjectBar?: boolean;
  hideChrome?: boolean;
  onChrome?: (chrome: ConsoleChrome) => void;
  onHeader?: (header: ReactElement | null) => void;
  headerExtra?: ReactNode;
  /** Opens the quick switcher with the console's current chrome. */
  onOpenSwitcher?: (chrome: ConsoleChrome) => void;
  /** The chat input; the chat view's plain input when absent. */
  composer?: ComponentType<ComposerProps>;
}

interface SessionEntry {
  sessionId: string;
  name?: string;
  status?: string;
  messageCount?: number;
  /** The count, or the messages themselves as some nodes list them. */
  messages?: number | readonly unknown[];
  permissionMode?: string;
}

const PANEL_LABEL: Record<PanelId, 'railSessions' | 'railFiles' | 'railGit' | 'railTerminal'> = {
  sessions: 'railSessions',
  files: 'railFiles',
  git: 'railGit',
  terminal: 'railTerminal',
};
const PANEL_ICON: Record<PanelId, string> = { sessions: 'chat', files: 'folder', git: 'git', terminal: 'terminal' };

const messageTotal = (s: SessionEntry): number =>
  typeof s.messageCount === 'number' ? s.messageCount : Array.isArray(s.messages) ? s.messages.length : typeof s.messages === 'number' ? s.messages : 0;
// An empty list of messages is no message: the chat is still unused.
const isEmptyIdle = (s: SessionEntry) => s.status === 'idle' && messageTotal(s) === 0;

function useMediaQuery(query: string): boolean {
  const get = () => typeof window.matchMedia === 'function' && window.matchMedia(query).matches;
  const [matches, setMatches] = useState(get);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const list = window.matchMedia(query);
    const update = () => setMatches(list.matches);
    list.addEventListener?.('change', update);
    update();
    return () => list.removeEventListener?.('change', update);
  }, [query]);
  return matches;
}

export function NodeConsole(props: NodeConsoleProps) {
  if (!props.labels) return <ConsoleFrame {...props} />;
  return (
    <LabelsProvider labels={props.labels}>
      <ConsoleFrame {...props} />
    </LabelsProvider>
  );
}

function ConsoleFrame(props: NodeConsoleProps) {
  const { client, nav, onNavChange, offline = false, nodeIsLocal = false, hideChrome = false, onChrome, onHeader } = props;
  const labels = useLabels();
  const node = client.descriptor.id;
  const narrow = useMediaQuery(NARROW_QUERY);
  const chromeMode = hideChrome && narrow;

  // Console navigation: the console's own copy, overridden member by member by the host's route.
  const [own, setOwn] = useState<ConsoleNav>(() => ({ panel: 'sessions', projectId: props.initialProjectId }));
  const current: ConsoleNav = {
    panel: nav?.panel ?? own.panel,
    projectId: nav?.projectId ?? own.projectId,
    tabId: nav && 'tabId' in nav ? nav.tabId : own.tabId,
  };
  const currentRef = useRef(current);
  currentRef.current = current;
  const shownProject = useRef<string | null>(null);
  const go = useCallback(
    (next: ConsoleNav) => {
      // The project shown may be the first of the list rather than one the route named.
      const full = { ...currentRef.current, projectId: shownProject.current ?? undefined, ...next };
      if (full.projectId === undefined) delete full.projectId;
      if (full.tabId === undefined) delete full.tabId;
      setOwn(full);
      onNavChange?.(full);
    },
    [onNavChange],
  );

  const load = useNodeProjects(client, { offline, nodeIsLocal, defaultWorkspaceName: labels.defaultWorkspaceName });
  const wanted = props.initialProjectId ?? current.projectId;
  const project = load.projects.find((p) => p.id === wanted) ?? load.projects[0] ?? null;
  const projectId = project?.id ?? null;
  shownProject.current = projectId;
  const projectName = typeof project?.name === 'string' && project.name ? project.name : projectId ?? '';

  const { list, update } = useProjectTabs(node, projectId, current.tabId);
  const [view, setView] = useState<'panel' | 'main'>('main');

  // Chats of the current project.
  const [sessions, setSessions] = useState<SessionEntry[]>([]);
  const [sessionsError, setSessionsError] = useState<unknown>(null);
  const sessionsFailed = useRef(false);
  const loadSessions = useCallback(async () => {
    if (!projectId) return;
    try {
      const listed = await client.listSessions<SessionEntry>(projectId);
      setSessions(Array.isArray(listed) ? listed : []);
      setSessionsError(null);
      sessionsFailed.current = false;
    } catch (err) {
      setSessionsError(err);
      sessionsFailed.current = true;
    }
  }, [client, projectId]);
  useEffect(() => {
    setSessions([]);
    setView('main');
    void loadSessions();
  }, [loadSessions]);
  useEffect(() => {
    const again = () => {
      if (sessionsFailed.current && document.visibilityState === 'visible' && navigator.onLine !== false) void loadSessions();
    };
    document.addEventListener('visibilitychange', again);
    window.addEventListener('online', again);
    return () => {
      document.removeEventListener('visibilitychange', again);
      window.removeEventListener('online', again);
    };
  }, [loadSessions]);

  // Side panels.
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
  const panel: PanelId | null = panels.includes(wantedPanel) ? wantedPanel : panels[0] ?? null;
  const [panelOpen, setPanelOpen] = useState(true);
  const choosePanel = (id: PanelId) => {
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

  // Panel width: stored per node, clamped to the workbench.
  const workbenchRef = useRef<HTMLDivElement>(null);
  const [workbenchWidth, setWorkbenchWidth] = useState<number | null>(null);
  const [width, setWidth] = useState(() => initialPanelWidth(readStored(consoleKeys.panelWidth(node))));
  const shownWidth = clampPanelWidth(width, workbenchWidth);
  useEffect(() => {
    const el = workbenchRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWorkbenchWidth(el.clientWidth || null));
    observer.observe(el);
    return () => observer.disconnect();
  });
  const storeWidth = (w: number) => {
    setWidth(w);
    writeStored(consoleKeys.panelWidth(node), String(Math.round(w)));
  };
  const startResize = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    const startX = e.clientX;
    const startWidth = shownWidth;
    let last = startWidth;
    document.body.classList.add('cq-resizing');
    const move = (ev: PointerEvent) => {
      if (!Number.isFinite(ev.clientX)) return;
      last = clampPanelWidth(startWidth + ev.clientX - startX, workbenchRef.current?.clientWidth || null);
      setWidth(last);
    };
    const up = () => {
      document.body.classList.remove('cq-resizing');
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      storeWidth(last);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  // Tabs.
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
  const slotBase: FrameSlotProps | null =
    projectId && project ? { client, projectId, project, openTab: openToolTab, closeTab, go, offline, nodeIsLocal } : null;

  // Tab contents are kept once shown, so a chat keeps its stream and scroll position.
  const [mounted, setMounted] = useState<ReadonlySet<string>>(new Set());
  useEffect(() => {
    setMounted(new Set());
  }, [projectId]);
  useEffect(() => {
    if (active && !mounted.has(active.id)) setMounted((m) => new Set(m).add(active.id));
  }, [active, mounted]);

  // One tab may fill the whole console; another tab becoming active, closing it or Escape ends that.
  const [maximized, setMaximized] = useState<string | null>(null);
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

  // Pinned chats of the project, read again whenever the project changes.
  const pinnedKey = projectId ? consoleKeys.pinned(node, projectId) : null;
  const [pins, setPins] = useState<{ key: string | null; ids: string[] }>(() => ({ key: pinnedKey, ids: pinnedKey ? parsePinned(readJson(pinnedKey)) : [] }));
  const pinned = pins.key === pinnedKey ? pins.ids : pinnedKey ? parsePinned(readJson(pinnedKey)) : [];
  useEffect(() => {
    if (pins.key !== pinnedKey) setPins({ key: pinnedKey, ids: pinnedKey ? parsePinned(readJson(pinnedKey)) : [] });
  }, [pins.key, pinnedKey]);
  const togglePin = (sessionId: string) => {
    if (!pinnedKey) return;
    const ids = togglePinned(pinned, sessionId);
    setPins({ key: pinnedKey, ids });
    writeJson(pinnedKey, ids);
  };

  const entryOf = (id: string) => sessions.find((s) => s.sessionId === id);
  const activeChat = active?.kind === 'session' ? active.ref : null;
  const notices = useConsoleNotices({ client, projectId, sessions, activeTab: active, onOpenChat: openChat, onSessionsChanged: () => void loadSessions() });
  const stripTabs: StripTab[] = list.tabs.map((tab) => {
    const status = tab.kind === 'session' ? entryOf(tab.ref)?.status : undefined;
    const { icon, color } = tabIcon(tab);
    return {
      id: tab.id,
      title: tabTitle(tab, (id) => entryOf(id)?.name, labels.untitledSession),
      icon,
      ...(color ? { iconColor: color } : {}),
      ...(status ? { status } : {}),
      ...(needsAttention(status, tab.ref === activeChat) || (tab.kind === 'session' && notices.attention.has(tab.ref)) ? { attention: true } : {}),
    };
  });

  // New chat: an empty idle chat is reused (and set to "auto"), else one is created.
  const [creating, setCreating] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const newChat = useCallback(async () => {
    if (!projectId) return;
    const empty = sessions.find(isEmptyIdle);
    if (empty) {
      openChat(empty.sessionId);
      if (empty.permissionMode !== 'auto') {
        await client.setSessionMode(projectId, empty.sessionId, 'auto').catch(() => undefined);
        void loadSessions();
      }
      return;
    }
    setCreating(true);
    try {
      const created = await client.createSession(projectId, undefined, labels.lang, 'auto');
      if (created.permissionMode && created.permissionMode !== 'auto') await client.setSessionMode(projectId, created.sessionId, 'auto');
      openChat(created.sessionId);
      void loadSessions();
    } catch (err) {
      setNotice(errorMessage(err));
    } finally {
      setCreating(false);
    }
  }, [client, projectId, sessions, labels.lang, openChat, loadSessions]);

  const onChatChanged = useCallback(() => {
    void loadSessions();
    props.onSessionChanged?.();
  }, [loadSessions, props.onSessionChanged]);

  // State of the node.
  const down = load.phase === 'offline' || load.phase === 'unreachable';
  const clockSkew = load.phase === 'unreachable' && isClockSkewError(load.error, load.code);
  const downTitle = load.phase === 'offline' ? labels.nodeOfflineTitle : clockSkew ? labels.nodeClockSkewTitle : labels.nodeUnreachableTitle;
  const downHint = load.phase === 'offline' ? labels.nodeOfflineHint : clockSkew ? labels.nodeClockSkewHint : labels.nodeUnreachableHint;
  const shownError = sessionsError && !isNetworkError(sessionsError) ? errorMessage(sessionsError) : null;
  const nodeName = props.nodeLabel ?? client.descriptor.label;
  // One balance dialog for every tab, so a top-up made from one chat is seen by all of them.
  const onOpenTopup = props.onOpenTopup;
  const balance = useBalanceDialog(client, onOpenTopup ? (amount, done) => onOpenTopup(amount ?? undefined, done) : undefined);
  const dialogs = useNodeDialogs({ client, nodeName, projects: load.projects, projectId, onOpenProject: (id) => go({ projectId: id, tabId: undefined }) });

  // Chrome and header for the host.
  const actions: ChromeAction[] = useMemo(
    () => [
      { id: 'new-session', label: labels.newSession, icon: 'plus', onSelect: () => void newChat() },
      ...panels.map((id) => ({ id, label: labels[PANEL_LABEL[id]], icon: PANEL_ICON[id], active: id === panel && view === 'panel', onSelect: () => choosePanel(id) })),
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [labels, panels.join(','), panel, view, newChat],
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

  // Until the project manager exists, a node with several projects offers them in a list.
  const projectChoices = load.projects.map((p) => [p.id, typeof p.name === 'string' && p.name ? p.name : p.id] as const);
  const choicesKey = JSON.stringify(projectChoices);
  const projectPicker = useMemo(
    () =>
      projectChoices.length > 1 && !down ? (
        <select className="cq-project-select" aria-label={labels.projectLabel} value={projectId ?? ''} onChange={(e) => go({ projectId: e.target.value, tabId: undefined })}>
          {projectChoices.map(([id, name]) => (
            <option key={id} value={id}>
              {name}
            </option>
          ))}
        </select>
      ) : null,
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [choicesKey, down, projectId, go, labels.projectLabel],
  );
  const header = useMemo(() => (
    <div className="cq-frame-header">
      <span className="cq-frame-header-node">{nodeName}</span>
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
  ), [nodeName, down, downTitle, labels.projectLabel, projectName, projectPicker, load.projects.length, shownError, props.headerExtra]);
  useEffect(() => {
    onHeader?.(header);
  }, [onHeader, header]);
  useEffect(() => () => onHeader?.(null), [onHeader]);

  const showProjectBar = (props.hideProjectBar === undefined ? !(hideChrome && !narrow) : !props.hideProjectBar) && !onHeader;

  let main: ReactNode;
  if (down) {
    main = (
      <div className="cq-node-down" role="alert" title={load.error ?? undefined}>
        <h3>{downTitle}</h3>
        <p>{downHint}</p>
        {load.phase !== 'offline' && (
          <button type="button" className="cq-btn" onClick={load.reload}>
            {labels.nodeRetry}
          </button>
        )}
      </div>
    );
  } else if (load.phase === 'loading') {
    main = <div className="cq-node-loading">…</div>;
  } else if (!project) {
    main = <div className="cq-frame-empty">{load.error ?? labels.emptyProjects}</div>;
  } else {
    const immersive = narrow && view === 'main' && active?.kind === 'session' && !chromeMode;
    const bare = immersive || isMaximized;
    // On a narrow screen with no tab open the side panel shows rather than an empty main area.
    const narrowView = narrow && !active ? 'panel' : view;
    const showPanel = panelOpen && panel !== null && !bare && (!narrow || narrowView === 'panel');
    const showMain = !narrow || view === 'main' || !showPanel;
    main = (
      <div ref={workbenchRef} className={'cq-workbench' + (narrow ? ' cq-narrow' : '')}>
        {!chromeMode && !bare && (
          <nav className="cq-rail">
            {panels.map((id) => (
              <button
                key={id}
                type="button"
                className={'cq-rail-btn' + (id === panel && panelOpen ? ' cq-rail-active' : '')}
                data-panel={id}
                title={labels[PANEL_LABEL[id]]}
                aria-label={labels[PANEL_LABEL[id]]}
                onClick={() => choosePanel(id)}
              >
                <Icon name={PANEL_ICON[id]} size={18} />
              </button>
            ))}
            <PanelSettings
              visible={panels}
              labelOf={(id) => labels[PANEL_LABEL[id]]}
              buttonLabel={labels.railPanels}
              hint={labels.panelSettingsHint}
              onToggle={togglePanel}
            />
          </nav>
        )}
        {showPanel && (
          <>
            <aside className="cq-side" style={narrow ? undefined : { width: shownWidth }} data-panel={panel}>
              {panel === 'sessions' ? (
                <SessionsPanel
                  sessions={pinnedFirst(sessions, pinned)}
                  activeId={activeChat}
                  attention={notices.attention}
                  pinned={pinned}
                  untitled={labels.untitledSession}
                  newLabel={labels.newSession}
                  pinLabel={labels.pin}
                  unpinLabel={labels.unpin}
                  onOpen={openChat}
                  onNew={() => void newChat()}
                  onTogglePin={togglePin}
                />
              ) : slotBase && panel === 'files' ? (
                <FilesPanelSlot {...slotBase} />
              ) : slotBase && panel === 'git' ? (
                <GitPanelSlot {...slotBase} />
              ) : slotBase && panel === 'terminal' ? (
                <TerminalPanelSlot {...slotBase} />
              ) : (
                <div className="cq-frame-placeholder">{labels[PANEL_LABEL[panel!]]}</div>
              )}
            </aside>
            {!narrow && (
              <div
                className="cq-resizer"
                role="separator"
                aria-orientation="vertical"
                title={labels.resizeHint}
                onPointerDown={startResize}
                onDoubleClick={() => storeWidth(clampPanelWidth(DEFAULT_PANEL_WIDTH, workbenchRef.current?.clientWidth || null))}
              />
            )}
          </>
        )}
        {showMain && (
          <section className="cq-frame-main">
            {!chromeMode && !bare && list.tabs.length > 0 && (
              <ConsoleTabs
                tabs={stripTabs}
                activeId={list.activeId}
                closeLabel={labels.close}
                onSelect={selectTab}
                onClose={closeTab}
                onCloseMany={closeMany}
                menuLabels={{ one: labels.tabClose, right: labels.tabCloseRight, others: labels.tabCloseOthers, all: labels.tabCloseAll }}
                moreLabel={labels.tabsMore}
                maximizeLabel={labels.maximize}
                onMaximize={setMaximized}
              />
            )}
            <div className="cq-tab-area">
              {isMaximized && (
                <button type="button" className="cq-btn cq-ghost cq-small cq-tab-restore" title={labels.restore} aria-label={labels.restore} onClick={() => setMaximized(null)}>
                  <Icon name="collapse" size={14} />
                </button>
              )}
              {creating && <div className="cq-frame-creating">{labels.sessionCreating}</div>}
              {list.tabs.length === 0 && <div className="cq-frame-empty">{labels.emptySessions}</div>}
              {list.tabs
                .filter((tab) => mounted.has(tab.id) || tab.id === list.activeId)
                .map((tab) => (
                  <div key={projectId + '\n' + tab.id} className="cq-tab-content" hidden={tab.id !== list.activeId} data-tab-id={tab.id}>
                    {tab.kind === 'session' ? (
                      <ChatView
                        client={client}
                        projectId={projectId!}
                        sessionId={tab.ref}
                        active={tab.id === list.activeId}
                        immersive={immersive}
                        onBack={immersive ? showPanelView : undefined}
                        onOpenSwitcher={props.onOpenSwitcher ? () => chromeRef.current && props.onOpenSwitcher!(chromeRef.current) : undefined}
                        composer={props.composer}
                        pastedFiles={notices.handoff?.target === tab.id ? notices.handoff.files : null}
                        onPastedFilesConsumed={notices.consumeHandoff}
                        onSessionChanged={onChatChanged}
                        onSessionStatus={(status) => setSessions((l) => l.map((s) => (s.sessionId === tab.ref ? { ...s, status } : s)))}
                        onOpenCloudAccount={props.onOpenCloudAccount}
                        onShowBalance={balance.show}
                        topupDoneAt={balance.topupDoneAt}
                        onNewSession={() => void newChat()}
                        onOpenSettings={dialogs.openSettings}
                        onOpenLlmSettings={dialogs.openLlmSettings}
                        onOpenProjects={dialogs.openProjects}
                        onOpenFile={(path, line) => {
                          update((l) => openTab(l, makeTab('file', path, line !== undefined ? { line } : {})));
                          go({ panel: 'files', tabId: 'f:' + path });
                        }}
                      />
                    ) : !slotBase ? (
                      <TabPlaceholder tab={tab} text={tab.kind === 'file' ? labels.filePick : tab.kind === 'terminal' ? labels.railTerminal : labels.gitPick} />
                    ) : tab.kind === 'file' ? (
                      <FileTabSlot {...slotBase} tab={tab} active={tab.id === list.activeId} />
                    ) : tab.kind === 'terminal' ? (
                      <TerminalTabSlot {...slotBase} tab={tab} active={tab.id === list.activeId} />
                    ) : (
                      <GitTabSlot {...slotBase} tab={tab} active={tab.id === list.activeId} />
                    )}
                  </div>
                ))}
            </div>
          </section>
        )}
      </div>
    );
  }

  return (
    <div className={'cq-console' + (props.className ? ' ' + props.className : '')} data-testid="node-console">
      {showProjectBar && (
        <div className="cq-project-bar">
          <Icon name="server" size={14} />
          <span className="cq-node-name">{nodeName}</span>
          <span className="cq-project-label">{labels.projectLabel}:</span>
          {projectPicker ?? <span className="cq-project-name">{projectName}</span>}
          {down && <span className="cq-frame-pill cq-frame-pill-danger">{downTitle}</span>}
          {load.projects.length > 0 && shownError && <span className="cq-project-error">{shownError}</span>}
          {props.headerExtra}
        </div>
      )}
      {notice !== null && (
        <div className="cq-frame-notice cq-frame-notice-danger" role="alert">
          <span>{notice}</span>
          <button type="button" className="cq-frame-notice-close" aria-label={labels.close} onClick={() => setNotice(null)}>
            ×
          </button>
        </div>
      )}
      {main}
      {dialogs.node}
      {notices.node}
      {balance.node}
    </div>
  );
}

function SessionsPanel(props: {
  sessions: readonly SessionEntry[];
  activeId: string | null;
  pinned: readonly string[];
  untitled: string;
  newLabel: string;
  pinLabel: string;
  unpinLabel: string;
  onOpen: (id: string) => void;
  onNew: () => void;
  onTogglePin: (id: string) => void;
  attention?: ReadonlySet<string>;
}) {
  return (
    <div className="cq-sessions">
      <button type="button" className="cq-btn cq-new-session" onClick={props.onNew}>
        <Icon name="plus" size={14} />
        {props.newLabel}
      </button>
      <ul className="cq-session-list">
        {props.sessions.map((s) => {
          const isPinned = props.pinned.includes(s.sessionId);
          const attention = needsAttention(s.status, s.sessionId === props.activeId) || !!props.attention?.has(s.sessionId);
          return (
            <li key={s.sessionId} className={'cq-session-row' + (isPinned ? ' cq-session-pinned' : '')}>
              <button
                type="button"
                className={'cq-session-item' + (s.sessionId === props.activeId ? ' cq-session-active' : '')}
                data-session-id={s.sessionId}
                data-status={s.status ?? ''}
                data-attention={attention || undefined}
                onClick={() => props.onOpen(s.sessionId)}
              >
                <span className={'cq-tab-dot' + (attention ? ' cq-tab-attention' : '')} data-status={s.status ?? ''} />
                <span className="cq-session-name">{s.name || props.untitled}</span>
              </button>
              <button
                type="button"
                className={'cq-session-pin' + (isPinned ? ' is-on' : '')}
                aria-pressed={isPinned}
                aria-label={isPinned ? props.unpinLabel : props.pinLabel}
                title={isPinned ? props.unpinLabel : props.pinLabel}
                onClick={() => props.onTogglePin(s.sessionId)}
              >
                <Icon name="pin" size={13} />
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

