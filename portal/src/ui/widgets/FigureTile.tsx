// Figure tiles: a row of buttons, each a large figure with its label in one accent colour, that lead to
// the figure's list. The workspace's summary and the admin overview show their figures with them, under the
// workspace summary's class names (`ws-summary`, `ws-stat`, `ws-stat-<accent>` and the parts).

import type { ReactNode } from 'react';
import { cx } from './cx';
import { Icon } from './Icon';
import { StatusDot } from './StatusDot';

export type FigureTone = 'green' | 'blue' | 'violet' | 'amber' | 'red';

export interface FigureTileProps {
  /** The tile's name in `data-tile`. */
  name: string;
  tone: FigureTone;
  icon: string;
  value: ReactNode;
  label: ReactNode;
  /** A smaller line under the label. */
  sub?: ReactNode;
  /** Something is running now: the figure gets a running dot. */
  live?: boolean;
  /** A chevron at the end says the tile opens a page of its own. */
  leads?: boolean;
  onClick: () => void;
}

export function FigureTile({ name, tone, icon, value, label, sub, live = false, leads = false, onClick }: FigureTileProps) {
  return (
    <button type="button" className={cx('ws-stat', 'ws-stat-' + tone, live && 'live')} data-tile={name} onClick={onClick}>
      <span className="ws-stat-ico">
        <Icon name={icon} size={18} />
      </span>
      <span className="ws-stat-body">
        <span className="ws-stat-value">
          {live && <StatusDot status="running" />}
          {value}
        </span>
        <span className="ws-stat-label">{label}</span>
        {sub != null && <span className="ws-stat-sub">{sub}</span>}
      </span>
      {leads && <Icon name="chevronRight" size={16} className="ws-stat-go" />}
    </button>
  );
}

/** The grid the tiles stand in. */
export function FigureTiles({ className, children }: { className?: string; children: ReactNode }) {
  return <div className={cx('ws-summary', className)}>{children}</div>;
}
