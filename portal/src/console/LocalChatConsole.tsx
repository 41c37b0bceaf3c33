// The local node's console: the console frame with the console's labels in the user's language, hosting
// the chat view with the rich composer. The frame hides its own chrome: its title, actions and tabs become
// the app bar's menu on narrow screens, and its header goes into the wide top bar. `fallback` (the node's
// notification list) stays below the frame while the route names no chat, until the console's own notices
// take its place.

import { useMemo, useState, type ReactNode } from 'react';
import { buildConsoleLabels } from '../ui/labels';
import { useAppBarConfig } from '../context/layout/AppBarProvider';
import { useTopbarSlot } from '../context/layout/TopbarSlotProvider';
import type { ConsoleNav } from '../context/router';
import { useI18n } from '../i18n';
import type { NodeClient } from '../lib/node';
import { buildConsoleChromeMenu, type ConsoleChrome } from './chrome';
import { useChatComposer } from './composer';
import { NodeConsole } from './frame/NodeConsole';

export interface LocalChatConsoleProps {
  client: NodeClient;
  nav: ConsoleNav | undefined;
  onNavChange?: (nav: ConsoleNav) => void;
  fallback?: ReactNode;
  /** Leaves the console (the app bar's back when no tab is in front). */
  onBack?: () => void;
  onOpenCloudAccount?: () => void;
  cloudLoggedIn?: boolean;
  /** Opens the quick switcher; absent, the switcher is not offered. */
  onOpenSwitcher?: (chrome: ConsoleChrome) => void;
}

export function LocalChatConsole({ client, nav, onNavChange, fallback, onBack, onOpenCloudAccount, cloudLoggedIn = false, onOpenSwitcher }: LocalChatConsoleProps) {
  const { t, lang } = useI18n();
  const labels = useMemo(() => buildConsoleLabels(t, lang), [t, lang]);
  const composer = useChatComposer({ client });
  const namesChat = !!nav?.projectId && !!nav.tabId?.startsWith('s:');

  const [chrome, setChrome] = useState<ConsoleChrome | null>(null);
  const appBar = useMemo(() => {
    if (!chrome) return null;
    const extra = onOpenSwitcher ? [{ id: 'switch', label: t('sw.title'), icon: 'switch', onSelect: () => onOpenSwitcher(chrome) }] : [];
    return buildConsoleChromeMenu(chrome, { nav: t('sw.navGroup'), tabs: t('sw.tabsGroup') }, { back: onBack, extra });
  }, [chrome, t, onBack, onOpenSwitcher]);
  useAppBarConfig(appBar);
  const { set: setTopbarSlot } = useTopbarSlot();

  return (
    <>
      <div className="cq-local-chat">
        <NodeConsole
          client={client}
          labels={labels}
          nav={nav}
          onNavChange={onNavChange}
          nodeLabel={t('local.title')}
          nodeIsLocal
          composer={composer}
          onOpenCloudAccount={onOpenCloudAccount}
          cloudLoggedIn={cloudLoggedIn}
          hideChrome
          onChrome={setChrome}
          onHeader={setTopbarSlot}
          onOpenSwitcher={onOpenSwitcher}
        />
      </div>
      {!namesChat && fallback}
    </>
  );
}
