import { Fragment, type ReactNode } from 'react';
import { useTranslate } from '../../i18n';
import { linkClick, routeHref } from '../../context/router';

export interface BreadcrumbItem {
  label: ReactNode;
  to?: string;
}

/** Where the page sits: items with a route are links that navigate inside the app. */
export function Breadcrumb({ items }: { items: readonly BreadcrumbItem[] }) {
  const t = useTranslate();
  return (
    <nav className="breadcrumb" aria-label={t('common.breadcrumb')}>
      {items.map((item, i) => (
        <Fragment key={i}>
          {i > 0 && (
            <span className="breadcrumb-sep" aria-hidden="true">
              /
            </span>
          )}
          {item.to !== undefined ? (
            <a className="breadcrumb-link" href={routeHref(item.to)} onClick={linkClick(item.to)}>
              {item.label}
            </a>
          ) : (
            <span className="breadcrumb-item" aria-current={i === items.length - 1 ? 'page' : undefined}>
              {item.label}
            </span>
          )}
        </Fragment>
      ))}
    </nav>
  );
}
