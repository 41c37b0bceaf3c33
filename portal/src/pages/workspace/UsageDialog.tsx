// The breakdown of one usage range: token kinds, calls, a bar per day, and the workspaces or devices that
// spent the most with their share.

import { useI18n } from '../../i18n';
import type { UsageReport } from '../../lib/hub/types';
import { EntityIcon } from '../../ui/common/EntityIcon';
import { formatCost, formatMoney, formatTokens, totalTokens } from '../../ui/format';
import { Button } from '../../ui/widgets/Button';
import { cx } from '../../ui/widgets/cx';
import { EmptyState } from '../../ui/widgets/EmptyState';
import { Modal } from '../../ui/widgets/Modal';
import { Tooltip } from '../../ui/widgets/Tooltip';
import { buildUsageRows, dayBarHeights, isProjectBreakdownMissing, sharePercent, totalOf, type UsageGrouping } from './usageModel';

export interface UsageDialogProps {
  title: string;
  report: UsageReport | null;
  grouping: UsageGrouping;
  onGrouping: (grouping: UsageGrouping) => void;
  currency: string;
  rate: number;
  onClose: () => void;
}

export function UsageDialog({ title, report, grouping, onGrouping, currency, rate, onClose }: UsageDialogProps) {
  const { t, lang } = useI18n();
  const total = totalOf(report);
  const rows = buildUsageRows(report, grouping);
  const missing = isProjectBreakdownMissing(report, grouping);
  const days = report?.days ?? [];
  const heights = dayBarHeights(days);
  return (
    <Modal title={title} icon="activity" className="modal-usage" onClose={onClose}>
      <div className="ws-usage-dlg-head">
        <span className="ws-usage-chip ws-usage-tokens">{t('wsUsage.tokens', { n: formatTokens(totalTokens(total)) })}</span>
        <span className="ws-usage-chip ws-usage-cost" data-cost>
          {formatCost(total, currency, rate, lang)}
        </span>
        <span className="ws-task-gap" />
        <div className="ws-usage-group" role="group">
          {(['project', 'node'] as const).map((g) => (
            <button key={g} type="button" className={cx('ws-chip', grouping === g && 'on')} aria-pressed={grouping === g} onClick={() => onGrouping(g)}>
              {t(g === 'project' ? 'wsUsage.byProject' : 'wsUsage.byNode')}
            </button>
          ))}
        </div>
      </div>
      <div className="ws-usage-metrics">
        <Metric label={t('wsUsage.input')} value={formatTokens(total.input)} />
        <Metric label={t('wsUsage.output')} value={formatTokens(total.output)} />
        <Metric label={t('wsUsage.cache')} value={formatTokens(total.cacheRead)} />
        <Metric label={t('wsUsage.calls')} value={String(total.calls)} />
      </div>
      {days.length > 0 && (
        <div className="ws-usage-days">
          {days.map((d, i) => (
            <Tooltip
              key={d.key}
              content={d.key + ' · ' + formatTokens(totalTokens(d.agg)) + ' · ' + formatMoney(d.agg?.costUsd ?? 0, currency, rate, lang)}
              className="ws-usage-day"
            >
              <span className="ws-usage-day-col" data-day={d.key}>
                <span className="ws-usage-day-bar" style={{ height: heights[i] }} />
                <span className="ws-usage-day-label">{d.key.slice(5)}</span>
              </span>
            </Tooltip>
          ))}
        </div>
      )}
      {total.unpriced > 0 && <p className="ws-usage-warn">{t('wsUsage.unpriced', { n: total.unpriced })}</p>}
      {missing && <p className="ws-usage-warn">{t('wsUsage.noProjectDim')}</p>}
      {rows.length > 0 ? (
        <ul className="ws-usage-rows">
          {rows.map((r) => {
            const percent = sharePercent(r.ratio);
            return (
              <li key={r.key} className="ws-usage-row" data-row={r.key}>
                <Tooltip content={r.title ?? r.name} className="ws-usage-row-name">
                  <span className="ws-ellipsis">
                    <EntityIcon kind={grouping} /> {r.name}
                    {r.sub && <span className="muted ws-usage-sub"> {r.sub}</span>}
                  </span>
                </Tooltip>
                <Tooltip content={t('wsUsage.share') + ' ' + percent + '%'} className="ws-usage-share">
                  <span className="ws-usage-bar">
                    <span className="ws-usage-bar-fill" style={{ width: percent + '%' }} />
                  </span>
                </Tooltip>
                <span className="ws-usage-row-tokens">{formatTokens(r.tokens)}</span>
                <span className="ws-usage-row-cost">{formatCost(r.agg, currency, rate, lang)}</span>
              </li>
            );
          })}
        </ul>
      ) : missing ? null : (
        <EmptyState>{t('wsUsage.empty')}</EmptyState>
      )}
      <div className="modal-actions">
        <Button onClick={onClose}>{t('common.close')}</Button>
      </div>
    </Modal>
  );
}

function Metric({ label, value }: { label: string; value: string }) {
  return (
    <div className="ws-usage-metric">
      <span className="muted">{label}</span>
      <strong>{value}</strong>
    </div>
  );
}
