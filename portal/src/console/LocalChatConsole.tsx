// The local node's console: the console frame with the console's labels in the user's language, hosting
// the chat view with the rich composer, and the quick switcher over the local node. The frame hides its
// own chrome: its title, actions and tabs become the app bar's menu on narrow screens, and its header goes
// into the wide top bar, both with the switcher's entry.

import { useCallback, useMemo, useRef, useState } from 'react';
import { buildConsoleLabels } from '../ui/labels';
import { Icon } from '../ui/widgets/Icon';
import { useAppBarConfig } from '../context/layout/AppBarProvider';
import { useTopbarSlot } from '../context/layout/TopbarSlotProvider';
import { pushRecentSession } from '../context/recentSessions';
import type { ConsoleNav } from '../context/router';
import { useI18n } from '../i18n';
import type { NodeClient } from '../lib/node';
import { buildConsoleChromeMenu, type ChromeAction, type ConsoleChrome } from './chrome';
import { useChatComposer } from './composer';
import { NodeConsole, type NodeConsoleProps } from './frame/NodeConsole';
import { ConsoleSwitcher } from './switcher/ConsoleSwitcher';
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
  const { t, lang } = useI18n();
  const labels = useMemo(() => buildConsoleLabels(t, lang), [t, lang]);
  const composer = useChatComposer({ client });
  const nodeLabel = t('local.title');

  const [switcher, setSwitcher] = useState<{ actions: readonly ChromeAction[] } | null>(null);
  const openSwitcher = useCallback((chrome: ConsoleChrome | null) => setSwitcher({ actions: chrome?.actions ?? [] }), []);

  const [chrome, setChrome] = useState<ConsoleChrome | null>(null);
  const appBar = useMemo(() => {
    if (!chrome) return null;
    const extra = [{ id: 'switch', label: t('sw.title'), icon: 'switch', onSelect: () => openSwitcher(chrome) }];
    return buildConsoleChromeMenu(chrome, { nav: t('sw.navGroup'), tabs: t('sw.tabsGroup') }, { back: onBack, extra });
  }, [chrome, t, onBack, openSwitcher]);
  useAppBarConfig(appBar);
  const { set: setTopbarSlot } = useTopbarSlot();

  // The header in the top bar carries the switcher's entry, opened with the console's current actions.
  const chromeNow = useRef<ConsoleChrome | null>(null);
  chromeNow.current = chrome;
  const headerExtra = useMemo(
    () => (
      <button type="button" className="cq-btn cq-ghost cq-small cq-header-switch" data-action="switch" title={t('sw.title')} onClick={() => openSwitcher(chromeNow.current)}>
        <Icon name="switch" size={13} />
        <span className="cq-header-switch-text">{t('sw.switch')}</span>
      </button>
    ),
    [t, openSwitcher],
  );

  const onChatShown = useCallback<NonNullable<NodeConsoleProps['onChatShown']>>(
    (chat) => pushRecentSession({ fleetId: LOCAL_ID, nodeId: LOCAL_ID, nodeLabel, ...chat }),
    [nodeLabel],
  );

  const chatId = nav?.tabId?.startsWith('s:') ? nav.tabId.slice(2) : undefined;
  return (
    <div className="cq-local-chat">
      <NodeConsole
        client={client}
        labels={labels}
        nav={nav}
        onNavChange={onNavChange}
        nodeLabel={nodeLabel}
        nodeNamedByHost={namedInTopBar}
        nodeIsLocal
        composer={composer}
        onOpenCloudAccount={onOpenCloudAccount}
        cloudLoggedIn={cloudLoggedIn}
        onOpenTopup={onOpenTopup}
        hideChrome
        onChrome={setChrome}
        onHeader={setTopbarSlot}
        headerExtra={headerExtra}
        onOpenSwitcher={openSwitcher}
        onChatShown={onChatShown}
      />
      <ConsoleSwitcher
        open={switcher !== null}
        onClose={() => setSwitcher(null)}
        localClient={client}
        actions={switcher?.actions}
        current={{ fleetId: LOCAL_ID, nodeId: LOCAL_ID, nodeLabel, ...(nav?.projectId ? { projectId: nav.projectId } : {}), ...(chatId ? { sessionId: chatId } : {}) }}
      />
    </div>
  );
}
