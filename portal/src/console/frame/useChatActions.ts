// The console's chat actions: a new chat (an unused one reused), the start screen's first message, a
// terminal's question to the agent, renaming and deleting from the list; and, once a project's tabs and
// chats are both known, closing the tabs of chats the node no longer has.

import { useCallback, useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import type { ConsoleLabels } from '../../ui/labels';
import type { OutgoingAttachment } from '../chat/composerContract';
import { errorMessage } from '../chrome';
import type { SendChoice } from '../composer/Composer';
import { normalizeMode } from '../composer/llmChoice';
import { goneChatTabIds } from './goneChatTabs';
import type { TabList } from './tabs';
import { isEmptyIdle, type SessionEntry } from './useProjectSessions';

export interface ChatActionsHost {
  client: NodeClient;
  labels: ConsoleLabels;
  projectId: string | null;
  sessions: SessionEntry[];
  /** The project whose chats and whose stored tabs are known. */
  sessionsFor: string | null;
  tabsFor: string | null;
  list: TabList;
  loadSessions: () => Promise<void>;
  openChat: (sessionId: string) => void;
  closeMany: (ids: ReadonlySet<string>) => void;
  closeTab: (id: string) => void;
  props: { onSessionChanged?: () => void };
}

export function useChatActions({ client, labels, projectId, sessions, sessionsFor, tabsFor, list, loadSessions, openChat, closeMany, closeTab, props }: ChatActionsHost) {
  // New chat: an empty idle chat is reused (and set to "auto"), else one is created.
  const [creating, setCreating] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);

  // Once per project, when both its stored tabs and its chat list are known: restored tabs of chats the node
  // no longer has are closed. Only the tabs restored for the project count: a chat opened since (the start
  // screen's first message) may be newer than the list, which was asked for before it existed.
  const goneChecked = useRef<string | null>(null);
  const restored = useRef<{ project: string; ids: ReadonlySet<string> } | null>(null);
  if (projectId && tabsFor === projectId && restored.current?.project !== projectId)
    restored.current = { project: projectId, ids: new Set(list.tabs.map((t) => t.id)) };
  useEffect(() => {
    if (!projectId || sessionsFor !== projectId || tabsFor !== projectId || goneChecked.current === projectId) return;
    goneChecked.current = projectId;
    const restoredIds = restored.current?.project === projectId ? restored.current.ids : new Set<string>();
    const gone = goneChatTabIds(
      list.tabs.filter((t) => restoredIds.has(t.id)),
      new Set(sessions.map((s) => s.sessionId)),
    );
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

  return { creating, notice, setNotice, newChat, startChat, askAgent, renameChat, deleteChat, onChatChanged };
}
