// Tabs of chats the node no longer has: tabs come back from storage (and from the route) by id alone, so
// after the node lost its chats, or a chat was deleted from elsewhere, they would open as blank new chats.
// Once a project's chat list is known, those tabs are found here and closed by the frame with a notice.

import type { ConsoleTab } from './tabs';

/** The ids of the session tabs whose chat is not in `known`. */
export function goneChatTabIds(tabs: readonly ConsoleTab[], known: ReadonlySet<string>): Set<string> {
  return new Set(tabs.filter((t) => t.kind === 'session' && !known.has(t.ref)).map((t) => t.id));
}
