import { useI18n } from '../../../i18n';
import { barPercent, barScale, type ReportDay } from './reportModel';

/** Net inflow per day as bars, latest day first, all scaled to the day that moved the most money either way. */
export function DailyNetBars({ rows }: { rows: readonly ReportDay[] }) {
  const { t } = useI18n();
  const scale = barScale(rows);
  return (
    <div className="admin-bars">
      {[...rows].reverse().map((r) => {
        const neg = r.netCents < 0;
        return (
          <div key={r.day} className="admin-bar-row" data-day={r.day}>
            <span className="admin-bar-day">{r.day.slice(5)}</span>
            <span className="admin-bar-track">
              <span className={'admin-bar-fill' + (neg ? ' is-neg' : '')} style={{ width: barPercent(r.netCents, scale) + '%' }} />
            </span>
            <span className={'admin-bar-value' + (neg ? ' is-neg' : '')}>{r.netCents === 0 ? '—' : '¥' + (r.netCents / 100).toFixed(2)}</span>
          </div>
        );
      })}
      <p className="muted admin-bars-hint">{t('admin.barsHint')}</p>
    </div>
  );
}
