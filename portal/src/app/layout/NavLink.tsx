// A top-bar link that knows when its route is current and may carry the running and waiting counts.

import { useI18n } from '../../i18n';
import { linkClick, routeHref, useRoute } from '../../context/router';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';

export interface NavLinkProps {
  to: string;
  label: string;
  icon?: string;
  running?: number;
  waiting?: number;
}

export function isNavActive(route: string, to: string): boolean {
  return route === to || (to !== '/account' && route.startsWith(to + '/'));
}

export function NavLink({ to, label, icon, running = 0, waiting = 0 }: NavLinkProps) {
  const { t } = useI18n();
  const route = useRoute();
  const active = isNavActive(route, to);
  const counts = running > 0 || waiting > 0;
  return (
    <a href={routeHref(to)} onClick={linkClick(to)} className={cx('nav-link', active && 'is-active')} aria-current={active ? 'page' : undefined}>
      {icon && <Icon name={icon} size={16} />}
      {counts ? (
        <span className="nav-link-label">
          {t('nav.console')}
          {running > 0 && (
            <span className="nav-count">
              <span className="cq-status-dot cq-status-dot-running" aria-hidden="true" />
              {t('nav.runningCount', { n: running })}
            </span>
          )}
          {waiting > 0 && (
            <span className="nav-count">
              <span className="cq-status-dot cq-status-dot-attention" aria-hidden="true" />
              {t('nav.waitingCount', { n: waiting })}
            </span>
          )}
        </span>
      ) : (
        <span className="nav-link-label">{label}</span>
      )}
    </a>
  );
}
