// Figure tiles: a row of buttons, each a large figure with its label in one accent colour, that lead to
// the figure's list. The workspace's summary and the admin overview show their figures with them.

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
    <button type="button" className={cx('ws-tile', 'ws-tile-' + tone, live && 'live')} data-tile={name} onClick={onClick}>
      <span className="ws-tile-icon">
        <Icon name={icon} size={18} />
      </span>
      <span className="ws-tile-text">
        <span className="ws-tile-value">
          {live && <StatusDot status="running" />}
          {value}
        </span>
        <span className="ws-tile-label">{label}</span>
        {sub != null && <span className="ws-tile-sub">{sub}</span>}
      </span>
      {leads && <Icon name="chevronRight" size={16} className="ws-tile-go" />}
    </button>
  );
}

/** The grid the tiles stand in. */
export function FigureTiles({ className, children }: { className?: string; children: ReactNode }) {
  return <div className={cx('ws-tiles', className)}>{children}</div>;
}
