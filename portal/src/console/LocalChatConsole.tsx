// The chat a console route names, shown with the console's labels in the user's language. The console
// frame with its tabs and panels will host the chat view; until then a route without a chat shows
// `fallback`.

import { useMemo, type ReactNode } from 'react';
import { buildConsoleLabels, LabelsProvider } from '../app/labels';
import { useI18n } from '../i18n';
import type { NodeClient } from '../lib/node';
import { ChatView } from './chat/ChatView';
import { useChatComposer } from './composer';

export interface LocalChatConsoleProps {
  client: NodeClient;
  nav: { projectId?: string; tabId?: string } | undefined;
  fallback?: ReactNode;
  onOpenCloudAccount?: () => void;
}

export function LocalChatConsole({ client, nav, fallback, onOpenCloudAccount }: LocalChatConsoleProps) {
  const { t, lang } = useI18n();
  const labels = useMemo(() => buildConsoleLabels(t, lang), [t, lang]);
  const composer = useChatComposer({ client });
  const projectId = nav?.projectId;
  const sessionId = nav?.tabId?.startsWith('s:') ? nav.tabId.slice(2) : '';
  if (!projectId || sessionId === '') return <>{fallback}</>;
  return (
    <LabelsProvider labels={labels}>
      <div className="cq-local-chat">
        <ChatView
          key={projectId}
          client={client}
          projectId={projectId}
          sessionId={sessionId}
          composer={composer}
          onOpenCloudAccount={onOpenCloudAccount}
        />
      </div>
    </LabelsProvider>
  );
}
