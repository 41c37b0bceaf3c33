// The phone layout's three tabs at the bottom (the desktop hides them in its style sheet).

import { useI18n } from '../../i18n';
import { badgeText } from '../menus/menuParts';
import { useNotify } from '../../context/notify/NotifyProvider';
import { linkClick, routeHref, useRoute } from '../../context/router';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';

const under = (route: string, base: string) => route === base || route.startsWith(base + '/');

export function activeTab(route: string): 'workspace' | 'notifications' | 'settings' | null {
  if (route === '/' || route.startsWith('/workspace')) return 'workspace';
  if (route.startsWith('/settings') || route.startsWith('/admin')) return 'settings';
  if (under(route, '/notifications')) return 'notifications';
  return null;
}

export function MobileTabBar() {
  const { t } = useI18n();
  const { unread } = useNotify();
  const active = activeTab(useRoute());
  const tabs = [
    { id: 'workspace', to: '/workspace', label: t('nav.workspace'), icon: 'home', badge: 0 },
    { id: 'notifications', to: '/notifications', label: t('nav.notifications'), icon: 'bell', badge: unread },
    { id: 'settings', to: '/settings', label: t('nav.settings'), icon: 'settings', badge: 0 },
  ] as const;
  return (
    <nav className="tabbar" aria-label={t('common.mainNav')}>
      {tabs.map((tab) => (
        <a
          key={tab.id}
          href={routeHref(tab.to)}
          onClick={linkClick(tab.to)}
          className={cx('tabbar-tab', active === tab.id && 'is-active')}
          aria-current={active === tab.id ? 'page' : undefined}
        >
          <span className="tabbar-icon">
            <Icon name={tab.icon} size={20} />
            {tab.badge > 0 && <span className="menu-badge tabbar-badge">{badgeText(tab.badge)}</span>}
          </span>
          <span className="tabbar-label">{tab.label}</span>
        </a>
      ))}
    </nav>
  );
}
