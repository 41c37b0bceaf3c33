// The console's chrome (its title, actions and tabs) as the app bar's menu on narrow screens, where the
// console hides its own rail and tab strip.

/** An action of the console's chrome. */
export interface ChromeAction {
  id: string;
  label: string;
  icon?: string;
  active?: boolean;
  onSelect: () => void;
}

/** A tab of the console's chrome. */
export interface ChromeTab {
  id: string;
  title: string;
  icon?: string;
  active?: boolean;
  status?: string;
  attention?: boolean;
  closable?: boolean;
}

/** What the console reports to its host page. */
export interface ConsoleChrome {
  title: string;
  subtitle?: string;
  actions: readonly ChromeAction[];
  tabs: readonly ChromeTab[];
  onSelectTab: (id: string) => void;
  onCloseTab: (id: string) => void;
}

/** One entry of the app bar's menu. */
export interface AppBarMenuItem {
  id: string;
  label: string;
  icon?: string;
  active?: boolean;
  badge?: number;
  status?: string;
  running?: boolean;
  attention?: boolean;
  danger?: boolean;
  onSelect?: () => void;
  onClose?: () => void;
}

export interface AppBarMenuSection {
  title?: string;
  items: AppBarMenuItem[];
}

/** The app bar's configuration as a page publishes it. */
export interface AppBarMenuConfig {
  title: string;
  subtitle?: string;
  back?: () => void;
  sections: AppBarMenuSection[];
}

export function buildConsoleChromeMenu(
  chrome: ConsoleChrome,
  titles: { nav: string; tabs: string },
  options: { back?: () => void; extra?: readonly AppBarMenuItem[] } = {},
): AppBarMenuConfig {
  const nav: AppBarMenuSection = {
    title: titles.nav,
    items: [
      ...chrome.actions.map(({ id, label, icon, active, onSelect }) => ({ id, label, icon, active, onSelect })),
      ...(options.extra ?? []),
    ],
  };
  const sections = [nav];
  if (chrome.tabs.length > 0) {
    sections.push({
      title: titles.tabs,
      items: chrome.tabs.map((tab) => ({
        id: 'tab-' + tab.id,
        label: tab.title,
        icon: tab.icon,
        active: tab.active,
        status: tab.status,
        attention: tab.attention,
        onSelect: () => chrome.onSelectTab(tab.id),
        ...(tab.closable ? { onClose: () => chrome.onCloseTab(tab.id) } : {}),
      })),
    });
  }
  return { title: chrome.title, subtitle: chrome.subtitle, back: options.back, sections };
}
