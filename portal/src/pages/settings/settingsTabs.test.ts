import { describe, expect, it } from 'vitest';
import { settingsTabFromPath, settingsTabPath, SETTINGS_TABS } from './settingsTabs';

describe('settingsTabFromPath', () => {
  it.each([
    ['/settings', 'account'],
    ['/settings/', 'account'],
    ['/settings/usage', 'usage'],
    ['//settings//password/', 'password'],
    ['/settings/notify/extra', 'notify'],
    ['/settings/nosuch', 'account'],
    ['/settings/Usage', 'account'],
    ['/settings/schedules', 'account'],
    ['/api', 'api'],
    ['/api/anything', 'api'],
    ['/settings/api', 'api'],
    ['/usage', 'account'],
    ['/', 'account'],
    ['', 'account'],
  ])('%s → %s', (path, tab) => {
    expect(settingsTabFromPath(path)).toBe(tab);
  });

  it('every tab round-trips through its path; the account tab is the page itself', () => {
    for (const { key } of SETTINGS_TABS) expect(settingsTabFromPath(settingsTabPath(key))).toBe(key);
    expect(settingsTabPath('account')).toBe('/settings');
    expect(SETTINGS_TABS.map((t) => t.key)).toEqual(['account', 'preferences', 'password', 'notify', 'subscription', 'usage', 'api']);
  });
});
