// The agent answers in the chat's language, which the node holds per chat. When the user switches the
// interface language, every chat shown in a tab is told, so that its next answers come in the new language.

import { useEffect, useRef } from 'react';
import type { NodeClient } from '../../lib/node';

// The language the console started in. A chat whose tab is first shown after a switch was created or last
// told in an earlier language, so it is told on mounting too; while nothing was switched nothing is sent.
let startLanguage: string | null = null;

/** Sends `setSessionLang` for this chat whenever the interface language differs from what the chat was last told. */
export function useSessionLanguage(client: NodeClient | null, projectId: string, sessionId: string, lang: string): void {
  if (startLanguage === null) startLanguage = lang;
  const told = useRef<{ chat: string; lang: string } | null>(null);
  useEffect(() => {
    if (!client || !lang) return;
    const last = told.current;
    const known = last && last.chat === sessionId ? last.lang : startLanguage;
    told.current = { chat: sessionId, lang };
    if (known === lang) return;
    // A refused call changes nothing the user sees; the next switch tries again.
    Promise.resolve()
      .then(() => client.setSessionLang(projectId, sessionId, lang))
      .catch(() => undefined);
  }, [client, projectId, sessionId, lang]);
}

/** Forgets the starting language (tests only). */
export function resetSessionLanguageForTests(): void {
  startLanguage = null;
}
