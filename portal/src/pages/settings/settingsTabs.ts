// The settings page's tabs, and which one a route selects. The strip always shows all seven, whatever the
// user's role, plan or platform.

export const SETTINGS_TABS = [
  { key: 'account', label: 'settings.accountInfo', icon: 'user' },
  { key: 'preferences', label: 'settings.tabPreferences', icon: 'sun' },
  { key: 'password', label: 'settings.tabPassword', icon: 'shield' },
  { key: 'notify', label: 'settings.tabNotify', icon: 'bell' },
  { key: 'subscription', label: 'settings.tabSubscription', icon: 'tag' },
  { key: 'usage', label: 'settings.tabUsage', icon: 'activity' },
  { key: 'api', label: 'nav.api', icon: 'globe' },
] as const;

export type SettingsTabKey = (typeof SETTINGS_TABS)[number]['key'];

export const SETTINGS_TAB_KEYS: readonly SettingsTabKey[] = SETTINGS_TABS.map((tab) => tab.key);

const isTabKey = (value: string | undefined): value is SettingsTabKey => SETTINGS_TABS.some((tab) => tab.key === value);

/** "/api" → the API tab; "/settings/<key>" → that tab; anything else → the account tab. */
export function settingsTabFromPath(path: string): SettingsTabKey {
  const [first, second] = path.split('/').filter((part) => part !== '');
  if (first === 'api') return 'api';
  if (first === 'settings' && isTabKey(second)) return second;
  return 'account';
}

/** The account tab lives at the page's own address; every other tab one level below it. */
export function settingsTabPath(key: SettingsTabKey): string {
  return key === 'account' ? '/settings' : '/settings/' + key;
}
