import type { ReactNode } from 'react';
import { cx } from './cx';
import { Icon } from './Icon';

export interface CardProps {
  title?: ReactNode;
  extra?: ReactNode;
  icon?: string;
  /** Accent of the card: "violet", "green", "blue", "cyan", "amber". */
  tone?: string;
  className?: string;
  children?: ReactNode;
}

export function Card({ title, extra, icon, tone, className, children }: CardProps) {
  const hasHead = title != null || extra != null;
  return (
    <section className={cx('card', tone && 'card-t-' + tone, className)}>
      {hasHead && (
        <div className="card-head">
          <div className="card-title">
            {icon && <Icon name={icon} size={16} className="card-icon" />}
            {title != null && <span>{title}</span>}
          </div>
          {extra != null && <div className="card-extra">{extra}</div>}
        </div>
      )}
      <div className="card-body">{children}</div>
    </section>
  );
}
