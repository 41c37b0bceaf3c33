// The local node's console: the console frame with the console's labels in the user's language, hosting
// the chat view with the rich composer. `fallback` (the node's notification list) stays below the frame
// while the route names no chat, until the console's own notices take its place.

import { useMemo, type ReactNode } from 'react';
import { buildConsoleLabels, LabelsProvider } from '../ui/labels';
import type { ConsoleNav } from '../context/router';
import { useI18n } from '../i18n';
import type { NodeClient } from '../lib/node';
import { useChatComposer } from './composer';
import { NodeConsole } from './frame/NodeConsole';

export interface LocalChatConsoleProps {
  client: NodeClient;
  nav: ConsoleNav | undefined;
  onNavChange?: (nav: ConsoleNav) => void;
  fallback?: ReactNode;
  onOpenCloudAccount?: () => void;
}

export function LocalChatConsole({ client, nav, onNavChange, fallback, onOpenCloudAccount }: LocalChatConsoleProps) {
  const { t, lang } = useI18n();
  const labels = useMemo(() => buildConsoleLabels(t, lang), [t, lang]);
  const composer = useChatComposer({ client });
  const namesChat = !!nav?.projectId && !!nav.tabId?.startsWith('s:');
  return (
    <LabelsProvider labels={labels}>
      <div className="cq-local-chat">
        <NodeConsole client={client} nav={nav} onNavChange={onNavChange} nodeIsLocal composer={composer} onOpenCloudAccount={onOpenCloudAccount} />
      </div>
      {!namesChat && fallback}
    </LabelsProvider>
  );
}
