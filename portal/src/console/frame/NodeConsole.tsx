// The agent console of one node: its projects and their chats, the side panels with their rail, the tab
// strip and the tab contents. It keeps its layout per node and project in storage and follows and reports
// the console route.

import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { LabelsProvider, useLabels } from '../../ui/labels';
import type { ConsoleNav } from '../../context/router';
import { Icon } from '../../ui/widgets/Icon';
import { PanelBoundary } from '../../ui/widgets/ErrorBoundary';
import { ConsoleTabs } from './ConsoleTabs';
import { clampPanelWidth, DEFAULT_PANEL_WIDTH, NARROW_QUERY } from './layout';
import { makeTab } from './tabs';
import { StartScreen } from '../start/StartScreen';
import { ENTRY_TARGET } from '../notices/pasteRouting';
import { OnboardingDialog } from '../onboarding/OnboardingDialog';
import { isCloudChoicePending } from '../onboarding/hostedStep';
import { useConsoleNotices } from '../notices';
import { ConsoleRail } from './ConsoleRail';
import type { NodeConsoleProps } from './nodeConsoleProps';
import { SidePanelBody } from './SidePanelBody';
import { TabBody } from './TabBody';
import { preloadWorkspaceSlots } from './slots/lazySlots';
import { useChatActions } from './useChatActions';
import { useConsoleChrome } from './useConsoleChrome';
import { useMediaQuery } from './useMediaQuery';
import { useNodeProjects } from './useNodeProjects';
import { useNodeWiring } from './useNodeWiring';
import { usePanelWidth } from './usePanelWidth';
import { usePinnedChats } from './usePinnedChats';
import { useProjectSessions } from './useProjectSessions';
import { useProjectTabs } from './useProjectTabs';
import { useSidePanels } from './useSidePanels';
import { useTabActions } from './useTabActions';
import { useTabStrip } from './useTabStrip';
import { useMaximizedFocus } from './useMaximizedFocus';
import './nodeConsole.css';

export type { NodeConsoleProps, NodeGroupChoice } from './nodeConsoleProps';

/** How long after the console's first screen the workspace tools' code is fetched, if no tool has asked yet. */
const TOOLS_PRELOAD_DELAY_MS = 2_000;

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

  // Fetched once the first screen has had its time, so that the first file or terminal opened does not wait.
  useEffect(() => {
    const timer = setTimeout(preloadWorkspaceSlots, TOOLS_PRELOAD_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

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
  const { sessions, setSessions, sessionsError, sessionsLoaded, sessionsFor, loadSessions } = useProjectSessions(client, projectId, setView);

  // Side panels and their width.
  const { panels, panel, showChanges, panelOpen, setPanelOpen, panelPicked, choosePanel, showPanelView, togglePanel } = useSidePanels({
    client,
    node,
    project,
    projectId,
    nav,
    current,
    go,
    narrow,
    view,
    setView,
  });
  const { workbenchRef, shownWidth, storeWidth, startResize } = usePanelWidth(node);

  // Tabs.
  const { openChat, selectTab, closeMany, closeTab, active, openToolTab, mounted, tabKeys, setMaximized, isMaximized, slotBase } = useTabActions({
    client,
    project,
    projectId,
    list,
    update,
    go,
    currentRef,
    setView,
    offline,
    nodeIsLocal,
  });
  const restoreRef = useRef<HTMLButtonElement>(null);
  useMaximizedFocus(isMaximized, restoreRef);
  const { pinned, togglePin } = usePinnedChats(node, projectId);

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

  const { listAttention, stripTabs } = useTabStrip({ list, sessions, activeChat, notices, labels });

  const { creating, notice, setNotice, newChat, startChat, askAgent, renameChat, deleteChat, onChatChanged } = useChatActions({
    client,
    labels,
    projectId,
    sessions,
    sessionsFor,
    tabsFor,
    list,
    loadSessions,
    openChat,
    closeMany,
    closeTab,
    props,
  });

  // The node: its state, dialogs and model readiness.
  const { down, downTitle, downHint, shownError, nodeName, balance, dialogs, llmCheckKey, setLlmCheckKey, modelReady, setModelReady, nodeInfo, openSettings, openLlmSettings } =
    useNodeWiring({ client, props, labels, load, projectId, sessionsError, offline, nodeIsLocal, go, openChat, newChat });

  // Chrome and header for the host.
  const { chromeRef, setViewActions, projectPicker } = useConsoleChrome({
    labels,
    chromeMode,
    narrow,
    view,
    setView,
    go,
    list,
    stripTabs,
    selectTab,
    closeTab,
    panels,
    panel,
    showChanges,
    choosePanel,
    panelPicked,
    setPanelOpen,
    showPanelView,
    activeChat,
    newChat,
    nodeInfo,
    dialogs,
    nodeName,
    projectId,
    projectName,
    load,
    down,
    downTitle,
    shownError,
    onChrome,
    onHeader,
    props,
  });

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
          <ConsoleRail panels={panels} panel={panel} panelOpen={panelOpen} showChanges={showChanges} choosePanel={choosePanel} togglePanel={togglePanel} />
        )}
        {showPanel && (
          <>
            <aside className="cq-side" style={narrow ? undefined : { width: shownWidth }} data-panel={showChanges ? 'changes' : panel}>
              <PanelBoundary place={'panel:' + (showChanges ? 'changes' : panel)} resetKey={(showChanges ? 'changes' : panel) + '\n' + projectId}>
                <SidePanelBody
                  client={client}
                  projectId={projectId}
                  panel={panel}
                  showChanges={showChanges}
                  slotBase={slotBase}
                  sessions={sessions}
                  activeChat={activeChat}
                  listAttention={listAttention}
                  pinned={pinned}
                  openChat={openChat}
                  newChat={newChat}
                  renameChat={renameChat}
                  deleteChat={deleteChat}
                  togglePin={togglePin}
                />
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
                label={labels.tabStrip}
              />
            )}
            <div className="cq-tab-area">
              {isMaximized && (
                <button ref={restoreRef} type="button" className="cq-btn cq-ghost cq-small cq-tab-restore" title={labels.restore} aria-label={labels.restore} onClick={() => setMaximized(null)}>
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
                      <TabBody
                        tab={tab}
                        client={client}
                        projectId={projectId}
                        list={list}
                        labels={labels}
                        props={props}
                        immersive={immersive}
                        showPanelView={showPanelView}
                        chromeRef={chromeRef}
                        setViewActions={setViewActions}
                        notices={notices}
                        setSessions={setSessions}
                        onChatChanged={onChatChanged}
                        balance={balance}
                        llmCheckKey={llmCheckKey}
                        newChat={newChat}
                        openSettings={openSettings}
                        openLlmSettings={openLlmSettings}
                        dialogs={dialogs}
                        update={update}
                        go={go}
                        slotBase={slotBase}
                        askAgent={askAgent}
                        isMaximized={isMaximized}
                        setMaximized={setMaximized}
                      />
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
