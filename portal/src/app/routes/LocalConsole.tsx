// The local node's console: a node client for the given node (else this desktop's own) under the route's
// console state. Without a node it says why and offers another try.

import { useMemo, useState } from 'react';
import { getLocalNode, localNodeStartError } from '../../lib/desktop';
import { createNodeClient, type NodeClientOptions } from '../../lib/node';
import { LocalChatConsole, type LocalChatConsoleProps } from '../../console/LocalChatConsole';
import { carryLocalNodeState } from '../../console/frame/storageKeys';
import type { ConsoleNav } from '../../context/router';
import { NoLocalNode } from './NoLocalNode';

export interface LocalConsoleProps {
  node?: NodeClientOptions | null;
  nav: ConsoleNav | undefined;
  onNavChange: (nav: ConsoleNav) => void;
  onBack?: () => void;
  onOpenCloudAccount?: () => void;
  cloudLoggedIn: boolean;
  /** The top bar's navigation already names this computer. */
  namedInTopBar?: boolean;
  onOpenTopup?: LocalChatConsoleProps['onOpenTopup'];
}

export function LocalConsole({ node, nav, onNavChange, onBack, onOpenCloudAccount, cloudLoggedIn, namedInTopBar, onOpenTopup }: LocalConsoleProps) {
  const [found, setFound] = useState<NodeClientOptions | null>(null);
  // A node the desktop failed to start is not offered as the console's: its address answers nobody.
  const options = node ?? found ?? (localNodeStartError() === null ? getLocalNode() : null);
  const endpoint = options?.descriptor.endpoint;
  const key = options?.apiKey;
  // One client (and so one shared event stream) per node address and key.
  const client = useMemo(() => {
    if (!options) return null;
    // Before the console reads what it kept for this node.
    if (options.descriptor.managed) carryLocalNodeState(options.descriptor.id);
    return createNodeClient(options);
  }, [endpoint, key]);
  if (!client) return <NoLocalNode onFound={setFound} />;
  return (
    <LocalChatConsole
      client={client}
      nav={nav}
      onNavChange={onNavChange}
      onBack={onBack}
      onOpenCloudAccount={onOpenCloudAccount}
      cloudLoggedIn={cloudLoggedIn}
      namedInTopBar={namedInTopBar}
      onOpenTopup={onOpenTopup}
    />
  );
}
