// The console's chrome (its title, actions and tabs) as the app bar's menu on narrow screens, where the
// console hides its own rail and tab strip.

import type { AppBarConfig, AppBarItem, AppBarSection } from '../../context/layout/AppBarProvider';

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
  /** On a narrow screen with a tab in front: back to the side panel (the chat list). */
  back?: () => void;
}

// The console publishes its menu in the frame's own app-bar shape.
export type AppBarMenuItem = AppBarItem;
export type AppBarMenuSection = AppBarSection;
export type AppBarMenuConfig = AppBarConfig;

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
  // The console's own way back (tab → chat list) comes before the host's (console → previous page).
  return { title: chrome.title, subtitle: chrome.subtitle, back: chrome.back ?? options.back, sections };
}
