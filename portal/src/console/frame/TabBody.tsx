// What a tab shows: a chat's view with all the console lends it, or a workspace tool's tab (file, terminal,
// git) once the project is known.

import type { Dispatch, MutableRefObject, SetStateAction } from 'react';
import type { ConsoleNav } from '../../context/router';
import type { NodeClient } from '../../lib/node';
import type { ConsoleLabels } from '../../ui/labels';
import { ChatView } from '../chat/ChatView';
import type { useBalanceDialog } from '../chat/useBalanceDialog';
import type { ChromeAction, ConsoleChrome } from '../chrome';
import type { useConsoleNotices } from '../notices';
import type { NodeConsoleProps } from './nodeConsoleProps';
import { FileTabSlot, GitTabSlot, TerminalTabSlot } from './slots/lazySlots';
import type { FrameSlotProps } from './slots/slotProps';
import { TabPlaceholder } from './slots/TabPlaceholder';
import { makeTab, openTab, type ConsoleTab, type TabList } from './tabs';
import type { SessionEntry } from './useProjectSessions';

export interface TabBodyProps {
  tab: ConsoleTab;
  client: NodeClient;
  projectId: string | null;
  list: TabList;
  labels: ConsoleLabels;
  props: NodeConsoleProps;
  immersive: boolean;
  showPanelView: () => void;
  chromeRef: MutableRefObject<ConsoleChrome | null>;
  setViewActions: Dispatch<SetStateAction<{ tabId: string; actions: readonly ChromeAction[] } | null>>;
  notices: ReturnType<typeof useConsoleNotices>;
  setSessions: Dispatch<SetStateAction<SessionEntry[]>>;
  onChatChanged: () => void;
  balance: ReturnType<typeof useBalanceDialog>;
  llmCheckKey: number;
  newChat: () => Promise<void>;
  openSettings: () => void;
  openLlmSettings: () => void;
  dialogs: { openProjects: () => void };
  update: (change: (list: TabList) => TabList) => void;
  go: (nav: ConsoleNav) => void;
  slotBase: FrameSlotProps | null;
  askAgent: (text: string) => Promise<void>;
  isMaximized: boolean;
  setMaximized: (id: string | null) => void;
}

export function TabBody({ tab, client, projectId, list, labels, props, immersive, showPanelView, chromeRef, setViewActions, notices, setSessions, onChatChanged, balance, llmCheckKey, newChat, openSettings, openLlmSettings, dialogs, update, go, slotBase, askAgent, isMaximized, setMaximized }: TabBodyProps) {
  return (
    <>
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
    </>
  );
}
