// The signed-in user's account settings: one page of seven tabs below /settings (the hosted-model API
// page also opens here from /api). The account and password tabs keep what was typed while other tabs
// are shown; the notification, billing and API tabs load afresh each time they are opened.

import { useEffect, useState } from 'react';
import { useI18n } from '../../i18n';
import { getDeviceId } from '../../lib/desktop';
import { useAuth } from '../../context/auth/authContext';
import { useSimpleAppBar } from '../../context/layout/AppBarProvider';
import { navigate, useRoute } from '../../context/router';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';
import { PageSkeleton } from '../../ui/widgets/PageSkeleton';
import { useTabRow } from '../../ui/widgets/tabRow';
import { ApiPage } from '../api/ApiPage';
import { AccountTab } from './AccountTab';
import { AvatarCropDialog } from './avatar/AvatarCropDialog';
import { AccountBillingView } from './billing/AccountBillingView';
import { NotifySettingsCard } from './notify/NotifySettingsCard';
import { PasswordTab } from './PasswordTab';
import { PreferencesCard } from './PreferencesCard';
import { settingsTabFromPath, settingsTabPath, SETTINGS_TAB_KEYS, SETTINGS_TABS, type SettingsTabKey } from './settingsTabs';
import { useAccountForm } from './useAccountForm';
import { usePasswordForm } from './usePasswordForm';
import './settings.css';

export function SettingsPage() {
  const { t } = useI18n();
  const { user, refresh, logout } = useAuth();
  const route = useRoute();
  const [tab, setTab] = useState<SettingsTabKey>(() => settingsTabFromPath(route));
  const [deviceId] = useState(getDeviceId);
  const account = useAccountForm(user, refresh);
  const password = usePasswordForm(user, deviceId);

  useSimpleAppBar(t('nav.settings'));

  useEffect(() => setTab(settingsTabFromPath(route)), [route]);

  const select = (key: SettingsTabKey) => {
    setTab(key);
    navigate(settingsTabPath(key));
  };
  const tabProps = useTabRow(SETTINGS_TAB_KEYS, tab, select);

  if (!user) return <PageSkeleton />;
  return (
    <div className="settings-page" data-page="settings" data-tab={tab}>
      <div className="settings-tabs" role="tablist" aria-label={t('settings.title')}>
        {SETTINGS_TABS.map((item) => (
          <button
            key={item.key}
            {...tabProps(item.key)}
            type="button"
            id={'settings-tab-' + item.key}
            aria-controls="settings-panel"
            className={cx('settings-tab', tab === item.key && 'on')}
            data-tab={item.key}
            onClick={() => select(item.key)}
          >
            <Icon name={item.icon} size={15} />
            <span>{t(item.label)}</span>
          </button>
        ))}
      </div>
      <div className="settings-content" role="tabpanel" id="settings-panel" aria-labelledby={'settings-tab-' + tab}>
        {tab === 'account' && <AccountTab user={user} form={account} onLogout={logout} />}
        {tab === 'preferences' && <PreferencesCard />}
        {tab === 'password' && <PasswordTab user={user} form={password} />}
        {tab === 'notify' && <NotifySettingsCard />}
        {tab === 'subscription' && <AccountBillingView key="subscription" view="subscription" />}
        {tab === 'usage' && <AccountBillingView key="usage" view="usage" />}
        {tab === 'api' && <ApiPage embedded />}
      </div>
      {account.pendingFile && (
        <AvatarCropDialog
          file={account.pendingFile}
          onCancel={account.closeCrop}
          onSave={async (dataUrl) => {
            await account.saveAvatar(dataUrl);
            account.closeCrop();
          }}
        />
      )}
    </div>
  );
}
