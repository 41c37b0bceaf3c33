// A device as a card: name, group, state, platform, counts, last finished chat and the accounts it is
// shared with. Stateless: everything comes from the props; the caller decides what is clickable.

import type { KeyboardEvent, MouseEvent, ReactNode } from 'react';
import { useI18n } from '../../i18n';
import type { FleetNode } from '../../lib/hub/types';
import { EntityIcon } from '../../ui/common/EntityIcon';
import { RelativeTime } from '../../ui/common/RelativeTime';
import { cx } from '../../ui/widgets/cx';
import { Icon } from '../../ui/widgets/Icon';
import { StatusDot } from '../../ui/widgets/StatusDot';
import { Tooltip } from '../../ui/widgets/Tooltip';
import type { NodeShareSummary } from './workspaceModel';
import './cards.css';

/** Counts that replace the ones the card would read from the device record; 0 counts as given. */
export interface NodeCardStats {
  projects?: number;
  running?: number;
  waiting?: number;
  error?: number;
}

export type NodeTaskStatus = 'running' | 'waiting' | 'error';

export interface NodeCardProps {
  node: FleetNode;
  fleetName?: string;
  localLabel?: string;
  stats?: NodeCardStats;
  shares?: readonly NodeShareSummary[];
  onOpenShares?: () => void;
  actions?: ReactNode;
  onOpen?: () => void;
  onOpenTask?: (status: NodeTaskStatus) => void;
  className?: string;
}

/** Stats first, then the project list's length when not empty, then the totals. */
export function nodeProjectCount(node: Pick<FleetNode, 'projects' | 'totals'>, stats?: NodeCardStats): number {
  if (stats?.projects !== undefined) return stats.projects;
  const listed = node.projects?.length ?? 0;
  if (listed !== 0) return listed;
  return node.totals?.projects ?? 0;
}

/** The latest finish time among the device's chats, by plain text order; null when none has one. */
export function lastCompletedOf(node: Pick<FleetNode, 'sessions'>): string | null {
  let latest: string | null = null;
  for (const s of node.sessions ?? []) {
    const at = s.lastCompletedAt;
    if (at && (latest === null || at > latest)) latest = at;
  }
  return latest;
}

/** A share date in the page's locale; a text that is no time stays as it is. */
export function shareDate(text: string, locale: string): string {
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? new Date(ms).toLocaleString(locale) : text;
}

const isActivation = (e: KeyboardEvent) => e.key === 'Enter' || e.key === ' ';

/** Click, Enter and Space call `action` and go no further, so the card's own action stays untouched. */
function ownActivation(action: () => void) {
  return {
    role: 'button',
    tabIndex: 0,
    onClick: (e: MouseEvent) => {
      e.stopPropagation();
      action();
    },
    onKeyDown: (e: KeyboardEvent) => {
      if (!isActivation(e)) return;
      e.preventDefault();
      e.stopPropagation();
      action();
    },
  } as const;
}

interface ChipProps {
  tone: 'blue' | 'violet' | 'amber' | 'red';
  icon: string;
  label: string;
  value: number;
  live?: boolean;
  onActivate?: () => void;
}

function Chip({ tone, icon, label, value, live, onActivate }: ChipProps) {
  const link = onActivate !== undefined && value > 0;
  return (
    <span
      className={cx('ws-mini', 'ws-mini-' + tone, live && 'ws-mini-live', link && 'ws-mini-link')}
      {...(link ? ownActivation(onActivate) : {})}
    >
      {live && <StatusDot status="running" />}
      <Icon name={icon} size={12} />
      {label} {value}
    </span>
  );
}

export function NodeCard({ node, fleetName, localLabel, stats, shares, onOpenShares, actions, onOpen, onOpenTask, className }: NodeCardProps) {
  const { t, locale } = useI18n();
  const offline = !node.online;
  const running = stats?.running ?? node.totals?.running ?? 0;
  const waiting = stats?.waiting ?? node.totals?.waiting ?? 0;
  const errors = stats?.error ?? 0;
  const lastDone = lastCompletedOf(node);
  const task = (status: NodeTaskStatus) => (onOpenTask ? () => onOpenTask(status) : undefined);

  // A press anywhere on the card opens it; for the keyboard and a screen reader the device's name is the
  // button that does, beside the card's other buttons rather than around them.
  const label = node.label || node.nodeId;
  return (
    <div className={cx('ws-card', onOpen && 'clickable', offline && 'off', className)} onClick={onOpen}>
      <div className="ws-card-head">
        <span className={cx('ws-dot', offline && 'off')} aria-hidden="true" />
        <span className="ws-card-name">
          <EntityIcon kind="node" />
          {onOpen ? (
            <button
              type="button"
              className="ws-card-label ws-card-open"
              onClick={(e) => {
                e.stopPropagation();
                onOpen();
              }}
            >
              {label}
            </button>
          ) : (
            <span className="ws-card-label">{label}</span>
          )}
        </span>
        {localLabel && <span className="badge badge-ok">{localLabel}</span>}
        {node.billingStatus === 'suspended' && (
          <Tooltip content={t('node.billingSuspendedHint')}>
            <span className="badge badge-err">{t('node.billingSuspended')}</span>
          </Tooltip>
        )}
        <span className="grow" />
        {onOpen && <Icon name="chevronRight" size={15} className="ws-card-go" />}
      </div>
      <div className="ws-card-sub">
        {fleetName ? fleetName + ' · ' : ''}
        <span className="mono">{node.nodeId}</span>
      </div>
      <div className="ws-card-sub">
        {node.platform || '-'}
        {node.version ? ' · v' + node.version : ''}
        {' · '}
        {node.ip || '-'}
      </div>
      <div className="ws-card-stats">
        <Chip tone="blue" icon="layers" label={t('deviceGroup.thProjects')} value={nodeProjectCount(node, stats)} />
        <Chip tone="violet" icon="play" label={t('cw.runningCount')} value={running} live={running > 0} onActivate={task('running')} />
        {waiting > 0 && <Chip tone="amber" icon="bell" label={t('cw.waitingCount')} value={waiting} onActivate={task('waiting')} />}
        {errors > 0 && <Chip tone="red" icon="close" label={t('ws.stError')} value={errors} onActivate={task('error')} />}
      </div>
      <div className="ws-card-sub ws-card-last-done">
        <Icon name="clock" size={12} />
        {t('ws.lastCompleted')} {lastDone ? <RelativeTime iso={lastDone} /> : '-'}
      </div>
      {shares && shares.length === 1 && (
        <ul className="ws-card-shares">
          {shares.map((s) => (
            <li key={s.grantId} className={cx('ws-card-share', s.status === 'expired' && 'expired')}>
              <Icon name="group" size={12} />
              <span className="ws-card-share-to" title={s.toUserLabel}>
                {s.toUserLabel}
              </span>
              <span className="ws-card-share-meta">
                {t('share.outSince', { date: shareDate(s.createdAt, locale) })}
                <span aria-hidden="true"> · </span>
                {t(s.status === 'expired' ? 'share.outExpired' : 'share.outUntil', { date: shareDate(s.expiresAt, locale) })}
              </span>
            </li>
          ))}
        </ul>
      )}
      {shares && shares.length > 1 && onOpenShares && (
        <span className="ws-card-shares-more" {...ownActivation(onOpenShares)}>
          <Icon name="group" size={12} />
          {t('share.outMore', { n: shares.length })}
          <Icon name="chevronRight" size={12} className="ws-card-shares-go" />
        </span>
      )}
      {actions != null && <div className="row node-card-actions">{actions}</div>}
    </div>
  );
}
