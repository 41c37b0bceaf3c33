// The local node's console: a node client for the given node (else this desktop's own) under the route's
// console state. Without a node it says so.

import { useMemo } from 'react';
import { useI18n } from '../../i18n';
import { getLocalNode } from '../../lib/desktop';
import { createNodeClient, type NodeClientOptions } from '../../lib/node';
import { LocalChatConsole } from '../../console/LocalChatConsole';
import { LocalConsolePlaceholder } from '../placeholders/LocalConsolePlaceholder';
import type { ConsoleNav } from '../../context/router';
import { ErrorText } from '../../ui/widgets/ErrorState';

export interface LocalConsoleProps {
  node?: NodeClientOptions | null;
  nav: ConsoleNav | undefined;
  onNavChange: (nav: ConsoleNav) => void;
  onBack?: () => void;
  onOpenCloudAccount?: () => void;
  cloudLoggedIn: boolean;
}

export function LocalConsole({ node, nav, onNavChange, onOpenCloudAccount }: LocalConsoleProps) {
  const { t } = useI18n();
  const options = node ?? getLocalNode();
  const endpoint = options?.descriptor.endpoint;
  const key = options?.apiKey;
  // One client (and so one shared event stream) per node address and key.
  const client = useMemo(() => (options ? createNodeClient(options) : null), [endpoint, key]);
  if (!client) return <ErrorText>{t('local.title')}</ErrorText>;
  // The console frame; the stand-in's notification list stays below it until the console shows notices.
  return (
    <LocalChatConsole
      client={client}
      nav={nav}
      onNavChange={onNavChange}
      onOpenCloudAccount={onOpenCloudAccount}
      fallback={<LocalConsolePlaceholder client={client} nav={nav} />}
    />
  );
}
