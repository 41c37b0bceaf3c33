// The console as a page hosts it, the same for this computer's node and a remote device: the console frame
// with its labels in the user's language and the rich composer, its chrome turned into the app bar's menu
// (the host's own entries, then the quick switcher's) and its header put into the wide top bar.

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useAppBarConfig } from '../context/layout/AppBarProvider';
import { useTopbarSlot } from '../context/layout/TopbarSlotProvider';
import { useI18n } from '../i18n';
import type { NodeClient } from '../lib/node';
import { buildConsoleLabels } from '../ui/labels';
import { Icon } from '../ui/widgets/Icon';
import { buildConsoleChromeMenu, type ChromeAction, type ConsoleChrome } from './chrome';
import { useChatComposer } from './composer';
import { NodeConsole, type NodeConsoleProps } from './frame/NodeConsole';
import { ConsoleSwitcher, type SwitcherPlace } from './switcher/ConsoleSwitcher';

type HostedProps = Omit<NodeConsoleProps, 'labels' | 'composer' | 'hideChrome' | 'onChrome' | 'onHeader' | 'onOpenSwitcher'>;

export interface HostedConsoleProps extends HostedProps {
  /** The app bar's back when no tab is in front. */
  onBack?: () => void;
  /** The host's own entries of the app bar's menu, before the switcher's; keep it memoized. */
  menuExtra?: readonly ChromeAction[];
  /** The place the quick switcher starts from. */
  place: SwitcherPlace;
  /** The switcher lists only this node (this computer's console). */
  switcherLocalClient?: NodeClient;
  /** The switcher lists this computer's node beside the Hub's devices. */
  thisComputer?: { client: NodeClient; label: string } | null;
  /** The switcher is also offered in the header and in the chat view. */
  switcherInConsole?: boolean;
  /** The node id the composer names (a remote device's). */
  composerNodeId?: string;
}

export function HostedConsole({ onBack, menuExtra, place, switcherLocalClient, thisComputer, switcherInConsole = false, composerNodeId, headerExtra, ...consoleProps }: HostedConsoleProps) {
  const { t, lang } = useI18n();
  const labels = useMemo(() => buildConsoleLabels(t, lang), [t, lang]);
  const composer = useChatComposer({ client: consoleProps.client, nodeId: composerNodeId });

  const [switcher, setSwitcher] = useState<{ actions: readonly ChromeAction[] } | null>(null);
  const openSwitcher = useCallback((chrome: ConsoleChrome | null) => setSwitcher({ actions: chrome?.actions ?? [] }), []);

  const [chrome, setChrome] = useState<ConsoleChrome | null>(null);
  const appBar = useMemo(() => {
    if (!chrome) return null;
    const extra = [...(menuExtra ?? []), { id: 'switch', label: t('sw.title'), icon: 'switch', onSelect: () => openSwitcher(chrome) }];
    return buildConsoleChromeMenu(chrome, { nav: t('sw.navGroup'), tabs: t('sw.tabsGroup') }, { back: onBack, extra });
  }, [chrome, menuExtra, t, onBack, openSwitcher]);
  useAppBarConfig(appBar);
  const { set: setTopbarSlot } = useTopbarSlot();
  useEffect(() => () => setTopbarSlot(null), [setTopbarSlot]);

  // The switcher's entry in the header opens it with the console's current actions.
  const chromeNow = useRef<ConsoleChrome | null>(null);
  chromeNow.current = chrome;
  const switchButton = useMemo(
    () =>
      switcherInConsole ? (
        <button type="button" className="cq-btn cq-ghost cq-small cq-header-switch" data-action="switch" title={t('sw.title')} onClick={() => openSwitcher(chromeNow.current)}>
          <Icon name="switch" size={13} />
          <span className="cq-header-switch-text">{t('sw.switch')}</span>
        </button>
      ) : null,
    [switcherInConsole, t, openSwitcher],
  );
  const header: ReactNode = switchButton && headerExtra ? (
    <>
      {headerExtra}
      {switchButton}
    </>
  ) : (
    switchButton ?? headerExtra
  );

  return (
    <>
      <NodeConsole
        {...consoleProps}
        labels={labels}
        composer={composer}
        hideChrome
        onChrome={setChrome}
        onHeader={setTopbarSlot}
        headerExtra={header}
        onOpenSwitcher={switcherInConsole ? openSwitcher : undefined}
      />
      <ConsoleSwitcher
        open={switcher !== null}
        onClose={() => setSwitcher(null)}
        localClient={switcherLocalClient}
        thisComputer={thisComputer}
        actions={switcher?.actions}
        current={place}
      />
    </>
  );
}
