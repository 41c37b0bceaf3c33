// The administrator's console: a tab strip over the tab chosen by the path. Each tab is created when
// chosen and dropped when left, so nothing of it survives a change of tab.

import { memo } from 'react';
import { useI18n } from '../../i18n';
import { useSimpleAppBar } from '../../context/layout/AppBarProvider';
import { navigate, useRoute } from '../../context/router';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';
import { useTabRow } from '../../ui/widgets/tabRow';
import { AdminOverviewTab } from './AdminOverviewTab';
import { ADMIN_TABS, parseAdminRoute } from './adminTabs';
import { AdminAuditTab } from './logs/AdminAuditTab';
import { AdminOrdersTab } from './logs/AdminOrdersTab';
import { AdminRegisterTab } from './logs/AdminRegisterTab';
import { AdminPricingTab } from './pricing/AdminPricingTab';
import { AdminReportsTab } from './reports/AdminReportsTab';
import { AdminSiteTab } from './site/AdminSiteTab';
import { AdminUsersTab } from './users/AdminUsersTab';
import { AdminUserView } from './users/AdminUserView';
import './admin.css';

function TabBody({ tab, userId }: { tab: string; userId: string | null }) {
  switch (tab) {
    case 'users':
      return userId ? <AdminUserView id={userId} /> : <AdminUsersTab />;
    case 'register':
      return <AdminRegisterTab />;
    case 'orders':
      return <AdminOrdersTab />;
    case 'audit':
      return <AdminAuditTab />;
    case 'pricing':
      return <AdminPricingTab />;
    case 'site':
      return <AdminSiteTab />;
    case 'reports':
      return <AdminReportsTab />;
    default:
      return <AdminOverviewTab />;
  }
}

const TAB_IDS = ADMIN_TABS.map((item) => item.id);
const openTab = (id: string) => navigate(ADMIN_TABS.find((item) => item.id === id)!.path);

function AdminConsole() {
  const { t } = useI18n();
  const { tab, userId } = parseAdminRoute(useRoute());
  const tabProps = useTabRow(TAB_IDS, tab, openTab);
  const known = TAB_IDS.includes(tab);

  useSimpleAppBar(t('admin.title'), {
    items: ADMIN_TABS.map((item) => ({
      id: item.id,
      label: t(item.label),
      icon: item.icon,
      active: item.id === tab,
      onSelect: () => navigate(item.path),
    })),
  });

  return (
    <div className="admin-page" data-page="admin">
      <nav className="admin-tabs" role="tablist" aria-label={t('admin.title')}>
        {ADMIN_TABS.map((item) => (
          <button
            key={item.id}
            {...tabProps(item.id)}
            type="button"
            id={'admin-tab-' + item.id}
            className={cx('admin-tab', item.id === tab && 'active')}
            onClick={() => navigate(item.path)}
          >
            <Icon name={item.icon} size={15} />
            <span>{t(item.label)}</span>
          </button>
        ))}
      </nav>
      {/* Keyed by tab: a tab's state never carries over to another. */}
      <div className="admin-body" key={tab} role={known ? 'tabpanel' : undefined} aria-labelledby={known ? 'admin-tab-' + tab : undefined}>
        <TabBody tab={tab} userId={userId} />
      </div>
    </div>
  );
}

export const AdminPage = memo(AdminConsole);
export default AdminPage;
