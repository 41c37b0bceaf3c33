// The agent console of one node: its projects and their chats, the side panels with their rail, the tab
// strip and the tab contents. It keeps its layout per node and project in storage and follows and reports
// the console route.

import { useCallback, useEffect, useMemo, useRef, useState, type ComponentType, type ReactElement, type ReactNode } from 'react';
import { formatLabel, LabelsProvider, useLabels, type ConsoleLabels } from '../../ui/labels';
import type { ConsoleNav, ConsolePanel } from '../../context/router';
import { Icon } from '../../ui/widgets/Icon';
import { punctuation } from '../../i18n';
import { PanelBoundary } from '../../ui/widgets/ErrorBoundary';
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
import { goneChatTabIds } from './goneChatTabs';
import { closeTabs, makeTab, openTab, panelOfTab, renamedTabIds, renameTabPaths, tabTitle, type ConsoleTab, type TabList } from './tabs';
import { createTabContentKeys } from './tabContentKeys';
import { needsAttention, parsePinned, tabIcon, togglePinned } from './marks';
import { SessionList } from '../list/SessionList';
import { StartScreen } from '../start/StartScreen';
import { ENTRY_TARGET } from '../notices/pasteRouting';
import type { OutgoingAttachment } from '../chat/composerContract';
import type { SendChoice } from '../composer/Composer';
import { normalizeMode } from '../composer/llmChoice';
import { anyProviderHasKey } from '../chat/useModelCheck';
import { OnboardingDialog } from '../onboarding/OnboardingDialog';
import { isCloudChoicePending } from '../onboarding/hostedStep';
import { useNodeProjects } from './useNodeProjects';
import { useProjectTabs } from './useProjectTabs';
import { useNodeDialogs } from './nodeDialogs';
import { useNodeInfoDialog } from '../../tools/nodeInfo';
import { useConsoleNotices } from '../notices';
import type { FrameSlotProps } from './slots/slotProps';
import { TabPlaceholder } from './slots/TabPlaceholder';
import { FilesPanelSlot } from './slots/FilesPanelSlot';
import { GitPanelSlot } from './slots/GitPanelSlot';
import { TerminalPanelSlot } from './slots/TerminalPanelSlot';
import { FileTabSlot } from './slots/FileTabSlot';
import { GitTabSlot } from './slots/GitTabSlot';
import { SessionChangesPanel } from '../../tools/git';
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
  /** The host names the node right beside the header: the header's node button shows its icon alone. */
  nodeNamedByHost?: boolean;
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
  /** A chat came to the front (the host records it among the recent chats). */
  onChatShown?: (chat: { projectId: string; projectName: string; sessionId: string; sessionName: string | null }) => void;
  /** The chat input; the chat view's plain input when absent. */
  composer?: ComponentType<ComposerProps>;
}

interface SessionEntry {
  sessionId: string;
  name?: string;
  status?: string;
  savedAt?: string;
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

  const { list, readFor: tabsFor, update } = useProjectTabs(node, projectId, current.tabId);
  const [view, setView] = useState<'panel' | 'main'>('main');

  // Chats of the current project.
  const [sessions, setSessions] = useState<SessionEntry[]>([]);
  const [sessionsError, setSessionsError] = useState<unknown>(null);
  const [sessionsLoaded, setSessionsLoaded] = useState(false);
  // The project whose list `sessions` holds: on a project change the old list stays one render longer.
  const [sessionsFor, setSessionsFor] = useState<string | null>(null);
  const sessionsFailed = useRef(false);
  const loadSessions = useCallback(async () => {
    if (!projectId) return;
    try {
      const listed = await client.listSessions<SessionEntry>(projectId);
      setSessions(Array.isArray(listed) ? listed : []);
      setSessionsFor(projectId);
      setSessionsLoaded(true);
      setSessionsError(null);
      sessionsFailed.current = false;
    } catch (err) {
      setSessionsError(err);
      setSessionsLoaded(false);
      sessionsFailed.current = true;
    }
  }, [client, projectId]);
  useEffect(() => {
    setSessions([]);
    setSessionsLoaded(false);
    setSessionsFor(null);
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
  // Each chat that comes to the front is reported once the list is loaded.
  const shownChat = useRef<string | null>(null);
  const { onChatShown } = props;
  useEffect(() => {
    if (!activeChat || !projectId || !sessionsLoaded) return;
    const name = sessions.find((s) => s.sessionId === activeChat)?.name;
    // Named later (the agent names a new chat), it is reported again with its name.
    const key = projectId + '\n' + activeChat + '\n' + (name ?? '');
    if (shownChat.current === key) return;
    shownChat.current = key;
    onChatShown?.({ projectId, projectName, sessionId: activeChat, sessionName: name ? name : null });
  }, [activeChat, projectId, projectName, sessionsLoaded, sessions, onChatShown]);

  const listAttention = useMemo(
    () => new Set(sessions.filter((s) => needsAttention(s.status, s.sessionId === activeChat) || notices.attention.has(s.sessionId)).map((s) => s.sessionId)),
    [sessions, activeChat, notices.attention],
  );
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

  // Once per project, when both its stored tabs and its chat list are known: tabs of chats the node no longer
  // has are closed.
  const goneChecked = useRef<string | null>(null);
  useEffect(() => {
    if (!projectId || sessionsFor !== projectId || tabsFor !== projectId || goneChecked.current === projectId) return;
    goneChecked.current = projectId;
    const gone = goneChatTabIds(list.tabs, new Set(sessions.map((s) => s.sessionId)));
    if (gone.size === 0) return;
    closeMany(gone);
    setNotice(labels.chatTabsGone);
  }, [projectId, sessionsFor, tabsFor, sessions, list.tabs, closeMany, labels.chatTabsGone]);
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

  // The first message from the start screen: an unused chat is reused, else one is made with the chosen
  // model and mode; then the message goes to it. Answers the failure text for the composer, or null.
  const startChat = useCallback(
    async (text: string, attachments: OutgoingAttachment[], choice: SendChoice): Promise<string | null> => {
      if (!projectId) return null;
      const mode = normalizeMode(choice.mode);
      let sessionId: string;
      let reused = false;
      try {
        const empty = sessions.find(isEmptyIdle);
        if (empty) {
          sessionId = empty.sessionId;
          reused = true;
        } else {
          const created = await client.createSession(projectId, choice.model, labels.lang, mode);
          sessionId = created.sessionId;
          void loadSessions();
          if (created.permissionMode && created.permissionMode !== mode) await client.setSessionMode(projectId, sessionId, mode).catch(() => undefined);
        }
      } catch (err) {
        return errorMessage(err);
      }
      if (choice.providerId || (!reused && choice.model)) {
        await client
          .setSessionLlm(projectId, sessionId, { ...(choice.providerId ? { providerId: choice.providerId } : {}), ...(choice.model ? { model: choice.model } : {}) })
          .catch(() => undefined);
      }
      if (reused) await client.setSessionMode(projectId, sessionId, mode).catch(() => undefined);
      openChat(sessionId);
      try {
        await client.submitTurn(projectId, sessionId, text, attachments);
      } catch (err) {
        return errorMessage(err);
      }
      return null;
    },
    [client, projectId, sessions, labels.lang, openChat, loadSessions],
  );

  // A terminal's question to the agent goes the way of a first message: its failure reaches the terminal.
  const askAgent = useCallback(
    async (text: string) => {
      const failure = await startChat(text, [], { mode: 'auto' });
      if (failure !== null) throw new Error(failure);
    },
    [startChat],
  );

  // Chat actions of the list: a deleted chat leaves the tabs; both reload the list.
  const renameChat = useCallback(
    (sessionId: string, name: string) => {
      if (!projectId) return;
      client.renameSession(projectId, sessionId, name).then(
        () => void loadSessions(),
        (err: unknown) => setNotice(errorMessage(err)),
      );
    },
    [client, projectId, loadSessions],
  );
  const deleteChat = useCallback(
    (sessionId: string) => {
      if (!projectId) return;
      client.deleteSession(projectId, sessionId).then(
        () => {
          closeTab('s:' + sessionId);
          void loadSessions();
        },
        (err: unknown) => setNotice(errorMessage(err)),
      );
    },
    [client, projectId, loadSessions, closeTab],
  );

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
  const dialogs = useNodeDialogs({
    client,
    nodeName,
    projects: load.projects,
    projectId,
    onOpenProject: (id) => go({ projectId: id, tabId: undefined }),
    onProjectsChanged: load.reload,
    onOpenTopup: onOpenTopup ? (amount, close) => onOpenTopup(amount ?? undefined, close) : undefined,
  });

  // Model readiness: asked at first, again whenever a node dialog closed (its settings may have changed a
  // provider) and after the onboarding. A failed answer keeps the previous one.
  const [llmCheckKey, setLlmCheckKey] = useState(0);
  const dialogOpen = dialogs.node !== null && dialogs.node !== undefined;
  const wasDialogOpen = useRef(dialogOpen);
  useEffect(() => {
    if (wasDialogOpen.current && !dialogOpen) setLlmCheckKey((k) => k + 1);
    wasDialogOpen.current = dialogOpen;
  }, [dialogOpen]);
  const [modelReady, setModelReady] = useState<boolean | null>(null);
  useEffect(() => {
    if (offline) return;
    let live = true;
    Promise.resolve()
      .then(() => client.getNodeLlm())
      .then((answer) => {
        const has = anyProviderHasKey(answer);
        if (live && has !== null) setModelReady(has);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [client, offline, llmCheckKey]);

  // The node's name in the header opens the node information dialog.
  const nodeInfo = useNodeInfoDialog({
    client,
    projectId: projectId ?? undefined,
    label: nodeName,
    isLocal: nodeIsLocal,
    groupName: props.nodeGroupName,
    groups: props.nodeGroups,
    groupId: props.nodeGroupId,
    onMoveGroup: props.onMoveGroup,
    onRename: props.onNodeRename,
    onSwitchNode: props.onSwitchNode,
    onOpenProject: (id) => go({ projectId: id, tabId: undefined }),
    onProjectsChanged: load.reload,
    onLlmChanged: () => setLlmCheckKey((k) => k + 1),
    onOpenTopup: onOpenTopup ? (amount, close) => onOpenTopup(amount ?? undefined, close) : undefined,
    onOpenSession: openChat,
    onOpenSessionInProject: (p, s) => go({ projectId: p, panel: 'sessions', tabId: 's:' + s }),
    onNewSession: () => void newChat(),
  });

  // Closing the node information dialog may leave a provider changed: readiness is asked again.
  const infoOpen = nodeInfo.node !== null;
  const wasInfoOpen = useRef(infoOpen);
  useEffect(() => {
    if (wasInfoOpen.current && !infoOpen) setLlmCheckKey((k) => k + 1);
    wasInfoOpen.current = infoOpen;
  }, [infoOpen]);

  // A chat's settings requests ("/settings", the model guide, the composer's model entry) open the node
  // information dialog on its settings tab, on the model section when the request is about the model.
  const openNodeInfo = nodeInfo.open;
  const openSettings = useCallback(() => openNodeInfo('settings'), [openNodeInfo]);
  const openLlmSettings = useCallback(() => openNodeInfo('settings', 'llm'), [openNodeInfo]);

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

  // First run: a node without a usable model (or a hosted choice waiting for the sign-in) is onboarded
  // before any chat, once the chat list is known to be empty.
  const [onboardDone, setOnboardDone] = useState(false);
  const listKnown = sessionsLoaded || (load.phase === 'ready' && !project && !load.error);
  const onboarding =
    !down && load.phase !== 'loading' && !onboardDone && listKnown && sessions.length === 0 &&
    ((isCloudChoicePending(node) && !!props.cloudLoggedIn) || modelReady === false);

  const showProjectBar = (props.hideProjectBar === undefined ? !(hideChrome && !narrow) : !props.hideProjectBar) && !onHeader && !onboarding;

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
  } else if (onboarding) {
    main = (
      <OnboardingDialog
        client={client}
        clientId={node}
        cloudLoggedIn={!!props.cloudLoggedIn}
        modelReady={modelReady === true}
        onOpenLogin={props.onOpenCloudAccount}
        onOpenLlmSettings={dialogs.openGuidedLlmSettings}
        llmCheckKey={llmCheckKey}
        onDone={() => {
          setOnboardDone(true);
          setModelReady(true);
          setLlmCheckKey((k) => k + 1);
        }}
      />
    );
  } else if (!project) {
    main = (
      <div className="cq-frame-empty">
        <span>{load.error ?? labels.emptyProjects}</span>
        <button type="button" className="cq-btn cq-primary cq-create-project" onClick={dialogs.openCreateProject}>
          {labels.newProject}
        </button>
      </div>
    );
  } else {
    const immersive = narrow && view === 'main' && active?.kind === 'session' && !chromeMode;
    const bare = immersive || isMaximized;
    // On a narrow screen with no tab open the side panel shows rather than an empty main area.
    const narrowView = narrow && !active ? 'panel' : view;
    const showPanel = panelOpen && (panel !== null || showChanges) && !bare && (!narrow || narrowView === 'panel');
    // A narrow screen shows one of the two: without a tab the chat list is the console's home, and the
    // start screen shows once the list is closed.
    const showMain = !narrow || !showPanel || (view === 'main' && active !== null);
    main = (
      <div ref={workbenchRef} className={'cq-workbench' + (narrow ? ' cq-narrow' : '')}>
        {!chromeMode && !bare && (
          <nav className="cq-rail">
            {panels.map((id) => (
              <button
                key={id}
                type="button"
                className={'cq-rail-btn' + (id === panel && panelOpen && !showChanges ? ' cq-rail-active' : '')}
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
              hiddenHint={(names) => formatLabel(labels.panelsHidden, { names: names.join(punctuation(labels.lang).list) })}
              onToggle={togglePanel}
            />
          </nav>
        )}
        {showPanel && (
          <>
            <aside className="cq-side" style={narrow ? undefined : { width: shownWidth }} data-panel={showChanges ? 'changes' : panel}>
              <PanelBoundary place={'panel:' + (showChanges ? 'changes' : panel)} resetKey={(showChanges ? 'changes' : panel) + '\n' + projectId}>
                {showChanges ? (
                  <SessionChangesPanel client={client} projectId={projectId!} sessionId={activeChat} />
                ) : panel === 'sessions' ? (
                  <SessionList
                    sessions={sessions}
                    selectedId={activeChat}
                    attentionIds={listAttention}
                    pinnedIds={pinned}
                    onSelect={openChat}
                    onCreate={() => void newChat()}
                    onRename={renameChat}
                    onDelete={deleteChat}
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
              </PanelBoundary>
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
              {list.tabs.length === 0 && (
                <StartScreen
                  key={projectId}
                  client={client}
                  projectId={projectId!}
                  llmCheckKey={llmCheckKey}
                  onStart={startChat}
                  onNewSession={() => void newChat()}
                  onOpenSettings={openSettings}
                  onOpenLlmSettings={openLlmSettings}
                  onOpenCloudAccount={props.onOpenCloudAccount}
                  onOpenProjects={dialogs.openProjects}
                  onOpenFile={(path) => openToolTab(makeTab('file', path))}
                  pastedFiles={notices.handoff?.target === ENTRY_TARGET ? notices.handoff.files : null}
                  onPastedFilesConsumed={notices.consumeHandoff}
                />
              )}
              {list.tabs
                .filter((tab) => mounted.has(tab.id) || tab.id === list.activeId)
                .map((tab) => (
                  <div key={projectId + '\n' + tabKeys.keyOf(tab.id)} className="cq-tab-content" hidden={tab.id !== list.activeId} data-tab-id={tab.id}>
                    <PanelBoundary place={'tab:' + tab.id}>
                      {tab.kind === 'session' ? (
                        <ChatView
                          client={client}
                          projectId={projectId!}
                          sessionId={tab.ref}
                          active={tab.id === list.activeId}
                          immersive={immersive}
                          onBack={immersive ? showPanelView : undefined}
                          onOpenSwitcher={props.onOpenSwitcher ? () => chromeRef.current && props.onOpenSwitcher!(chromeRef.current) : undefined}
                          onExtraActions={(extra) => setViewActions((v) => (v?.tabId === tab.id && v.actions === extra ? v : { tabId: tab.id, actions: extra }))}
                          actorNames={props.actorNames}
                          selfActorId={props.selfActorId}
                          composer={props.composer}
                          pastedFiles={notices.handoff?.target === tab.id ? notices.handoff.files : null}
                          onPastedFilesConsumed={notices.consumeHandoff}
                          onSessionChanged={onChatChanged}
                          onSessionStatus={(status) => setSessions((l) => l.map((s) => (s.sessionId === tab.ref ? { ...s, status } : s)))}
                          onOpenCloudAccount={props.onOpenCloudAccount}
                          onShowBalance={balance.show}
                          topupDoneAt={balance.topupDoneAt}
                          llmCheckKey={llmCheckKey}
                          onNewSession={() => void newChat()}
                          onOpenSettings={openSettings}
                          onOpenLlmSettings={openLlmSettings}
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
                        <TerminalTabSlot {...slotBase} tab={tab} active={tab.id === list.activeId} askAgent={askAgent} />
                      ) : (
                        <GitTabSlot {...slotBase} tab={tab} active={tab.id === list.activeId} maximized={isMaximized && tab.id === list.activeId} onToggleMaximize={() => setMaximized(isMaximized ? null : tab.id)} />
                      )}
                    </PanelBoundary>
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
          <button type="button" className="cq-node-name" data-action="node-info" onClick={() => nodeInfo.open()}>
            {nodeName}
          </button>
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
      {nodeInfo.node}
      {notices.node}
      {balance.node}
    </div>
  );
}
