// The bar at the top of every signed-in page (and of the signed-out local console): the mobile app bar on
// narrow screens, else the wide bar with brand, navigation, the page's slot and the user area.

import { useContext } from 'react';
import { useI18n } from '../../i18n';
import { hasLocalNode, isDesktop } from '../../lib/desktop';
import { HubRealtimeContext } from '../../lib/hub/realtimeContext';
import { AccountMenu } from '../menus/AccountMenu';
import { GuestMenu } from '../menus/GuestMenu';
import { appFile, linkClick, navigate, routeHref, routeSegments, useRoute } from '../../context/router';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { useIsMobile } from '../../ui/widgets/useIsMobile';
import type { AppBarSection } from '../../context/layout/AppBarProvider';
import { dragRegion } from './dragRegion';
import { MobileAppBar } from './MobileAppBar';
import { NavLink } from './NavLink';
import { useSessionCounts } from './sessionCounts';
import { useTopbarSlot } from '../../context/layout/TopbarSlotProvider';

export interface TopBarProps {
  onOpenCloud?: () => void;
  sections?: readonly AppBarSection[];
  /** The page fills the window (the console layout). */
  console?: boolean;
  /** The signed-out local console: no navigation, the guest menu. */
  local?: boolean;
}

const NO_SECTIONS: readonly AppBarSection[] = [];

function RealtimeDot() {
  const { t } = useI18n();
  const connected = useContext(HubRealtimeContext)?.connected ?? false;
  const label = t(connected ? 'common.rtConnected' : 'common.rtDisconnected');
  return (
    <Tooltip content={label}>
      <span className={cx('rt-dot', connected && 'on')} role="img" aria-label={label} />
    </Tooltip>
  );
}

export function TopBar({ onOpenCloud, sections = NO_SECTIONS, console: consoleLayout = false, local = false }: TopBarProps) {
  const { t } = useI18n();
  const route = useRoute();
  const mobile = useIsMobile();
  const counts = useSessionCounts();
  const { slot } = useTopbarSlot();
  const segments = routeSegments(route);
  const remoteDevice = segments[0] === 'fleets' && segments.length >= 4 && segments[2] === 'nodes';
  const home = route === '/' || route.startsWith('/workspace');

  if (mobile) return <MobileAppBar sections={sections} home={home} counts={counts} local={local} onOpenCloud={onOpenCloud} />;

  const drag = dragRegion();
  const withLocal = isDesktop && hasLocalNode();
  return (
    <header className={consoleLayout ? 'topbar topbar-console' : 'topbar'} {...drag}>
      {remoteDevice && (
        <button type="button" className="icon-btn topbar-back" aria-label={t('nav.workspace')} title={t('nav.workspace')} onClick={() => navigate('/workspace')}>
          <Icon name="chevronRight" size={18} />
        </button>
      )}
      <a className="topbar-brand" href={routeHref('/workspace')} onClick={linkClick('/workspace')}>
        {/* The name beside it names the link: the logo would be read as a second "VYAgent". */}
        <img src={appFile('logo.png')} alt="" width={24} height={24} />
        <span className="topbar-brand-name">VYAgent</span>
      </a>
      <nav className="topbar-nav" aria-label={t('common.mainNav')} {...drag}>
        {!local && (
          <>
            {withLocal && <NavLink to="/local" label={t('local.title')} icon="robot" />}
            <NavLink to="/workspace" label={t('nav.workspace')} icon="home" running={counts.running} waiting={counts.waiting} />
          </>
        )}
      </nav>
      <div className="topbar-slot" {...drag}>
        {slot}
      </div>
      <div className="topbar-user">
        {local ? (
          <GuestMenu onLoginCloud={onOpenCloud} />
        ) : (
          <>
            <RealtimeDot />
            <AccountMenu onOpenCloud={onOpenCloud} />
          </>
        )}
      </div>
    </header>
  );
}
