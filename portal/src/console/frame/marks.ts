// What the chat list and the tab strip show beside a chat or a tab: pinned chats first, the attention
// mark of a chat that waits for the user, and each tab's icon.

import { fileIconFor } from '../../ui/common';
import type { ConsoleTab } from './tabs';

/** A stored pin list: only its text entries, once each; anything else gives none. */
export function parsePinned(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter((v): v is string => typeof v === 'string' && v !== ''))];
}

/** Pinning appends the chat; pinning it again removes it. */
export function togglePinned(pinned: readonly string[], id: string): string[] {
  return pinned.includes(id) ? pinned.filter((p) => p !== id) : [...pinned, id];
}

/** Pinned chats first, in pinning order, then the others in their listed order. */
export function pinnedFirst<T extends { sessionId: string }>(sessions: readonly T[], pinned: readonly string[]): T[] {
  const rank = (s: T) => {
    const i = pinned.indexOf(s.sessionId);
    return i < 0 ? pinned.length : i;
  };
  return sessions
    .map((s, index) => ({ s, index }))
    .sort((a, b) => rank(a.s) - rank(b.s) || a.index - b.index)
    .map(({ s }) => s);
}

const WAITING = new Set(['waiting_approval', 'waiting_question']);

/** The chat waits for the user (an approval or a question); the chat in front of them never counts. */
export function needsAttention(status: string | undefined, inFront: boolean): boolean {
  return !inFront && status !== undefined && WAITING.has(status);
}

/** The tab's icon, with the file type's colour for files. */
export function tabIcon(tab: Pick<ConsoleTab, 'kind' | 'ref'>): { icon: string; color?: string } {
  switch (tab.kind) {
    case 'session':
      return { icon: 'chat' };
    case 'diff':
    case 'commit':
      return { icon: 'git' };
    case 'terminal':
      return { icon: 'terminal' };
    default: {
      const { name, color } = fileIconFor(tab.ref.slice(tab.ref.lastIndexOf('/') + 1));
      return { icon: name, color };
    }
  }
}
