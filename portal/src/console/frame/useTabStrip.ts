// The tabs as the strip shows them (title, icon, status, attention) and the chats the list marks as
// needing attention: a chat's own state, or a notice the console holds for it.

import { useMemo } from 'react';
import type { ConsoleLabels } from '../../ui/labels';
import type { StripTab } from './ConsoleTabs';
import { needsAttention, tabIcon } from './marks';
import { tabTitle, type TabList } from './tabs';
import type { SessionEntry } from './useProjectSessions';

export interface TabStripHost {
  list: TabList;
  sessions: SessionEntry[];
  activeChat: string | null;
  notices: { attention: ReadonlySet<string> };
  labels: ConsoleLabels;
}

export function useTabStrip({ list, sessions, activeChat, notices, labels }: TabStripHost) {
  const entryOf = (id: string) => sessions.find((s) => s.sessionId === id);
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

  return { listAttention, stripTabs };
}
