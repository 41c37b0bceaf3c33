// The local node's console: the hosted console over this computer's node, whose quick switcher lists only
// that node and is offered in the header and the chat view too. Each chat shown joins the recent chats.

import { useCallback } from 'react';
import { pushRecentSession } from '../context/recentSessions';
import type { ConsoleNav } from '../context/router';
import { useI18n } from '../i18n';
import type { NodeClient } from '../lib/node';
import type { NodeConsoleProps } from './frame/NodeConsole';
import { HostedConsole } from './HostedConsole';
import { LOCAL_ID } from './switcher/switcherData';

export interface LocalChatConsoleProps {
  client: NodeClient;
  nav: ConsoleNav | undefined;
  onNavChange?: (nav: ConsoleNav) => void;
  /** Leaves the console (the app bar's back when no tab is in front). */
  onBack?: () => void;
  onOpenCloudAccount?: () => void;
  cloudLoggedIn?: boolean;
  /** The top bar's navigation already names this computer: the header names it once more only as a tooltip. */
  namedInTopBar?: boolean;
  /** The app's top-up for a shortfall the console meets (the hosted model's balance). */
  onOpenTopup?: NodeConsoleProps['onOpenTopup'];
}

export function LocalChatConsole({ client, nav, onNavChange, onBack, onOpenCloudAccount, cloudLoggedIn = false, namedInTopBar = false, onOpenTopup }: LocalChatConsoleProps) {
  const { t } = useI18n();
  const nodeLabel = t('local.title');

  const onChatShown = useCallback<NonNullable<NodeConsoleProps['onChatShown']>>(
    (chat) => pushRecentSession({ fleetId: LOCAL_ID, nodeId: LOCAL_ID, nodeLabel, ...chat }),
    [nodeLabel],
  );

  const chatId = nav?.tabId?.startsWith('s:') ? nav.tabId.slice(2) : undefined;
  return (
    <div className="cq-local-chat">
      <HostedConsole
        client={client}
        nav={nav}
        onNavChange={onNavChange}
        onBack={onBack}
        nodeLabel={nodeLabel}
        nodeNamedByHost={namedInTopBar}
        nodeIsLocal
        onOpenCloudAccount={onOpenCloudAccount}
        cloudLoggedIn={cloudLoggedIn}
        onOpenTopup={onOpenTopup}
        onChatShown={onChatShown}
        switcherInConsole
        switcherLocalClient={client}
        place={{ fleetId: LOCAL_ID, nodeId: LOCAL_ID, nodeLabel, ...(nav?.projectId ? { projectId: nav.projectId } : {}), ...(chatId ? { sessionId: chatId } : {}) }}
      />
    </div>
  );
}
