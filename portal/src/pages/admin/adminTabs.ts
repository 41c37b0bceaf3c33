// The console's tabs, in their order, and how a path below /admin names the tab and the account shown.

import { decodeRouteSegment } from '../common';

export interface AdminTab {
  id: string;
  path: string;
  label: string;
  icon: string;
}

export const ADMIN_TABS: readonly AdminTab[] = [
  { id: 'overview', path: '/admin', label: 'admin.tabOverview', icon: 'activity' },
  { id: 'users', path: '/admin/users', label: 'admin.tabUsers', icon: 'user' },
  { id: 'register', path: '/admin/register', label: 'admin.tabRegister', icon: 'list' },
  { id: 'orders', path: '/admin/orders', label: 'admin.tabOrders', icon: 'tag' },
  { id: 'audit', path: '/admin/audit', label: 'admin.tabAudit', icon: 'list' },
  { id: 'pricing', path: '/admin/pricing', label: 'admin.tabPricing', icon: 'tag' },
  { id: 'reports', path: '/admin/reports', label: 'admin.tabReports', icon: 'activity' },
  { id: 'site', path: '/admin/site', label: 'admin.tabSite', icon: 'image' },
];

export interface AdminRoute {
  /** The second segment, "overview" when there is none; an unknown one is kept (it shows the overview). */
  tab: string;
  /** The account whose view the users tab shows. */
  userId: string | null;
}

export function parseAdminRoute(route: string): AdminRoute {
  const path = route.split(/[?#]/)[0];
  const segments = path.split('/').filter((s) => s !== '');
  const tab = segments[1] ?? 'overview';
  const userId = tab === 'users' && segments[2] ? decodeRouteSegment(segments[2]) : null;
  return { tab, userId };
}

/** The route of one account's view; the id goes into its own encoded segment. */
export function adminUserPath(userId: string): string {
  return '/admin/users/' + encodeURIComponent(userId);
}
