import { useCallback, useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { saveTextFile } from '../../lib/desktop';
import { useErrorText } from '../../i18n';
import { currencyName } from '../../ui/format';
import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { Dialog } from '../../ui/widgets/Modal';
import { Select } from '../../ui/widgets/Select';
import { formatTokensShort } from './hostFormat';
import { UsagePricingDialog } from './UsagePricingDialog';
import {
  currencyChoices,
  dayBarHeight,
  formatRecordTime,
  formatUsageCost,
  gatherUsageRecords,
  pagerFigures,
  rangeFor,
  usageCsv,
  usageExportName,
  USAGE_PAGE_SIZE,
  USAGE_RANGES,
  type DayRange,
  type UsageRangeKind,
  type UsageRecord,
} from './usageModel';
import './nodeInfo.css';

export interface NodeUsageDialogProps {
  client: NodeClient;
  /** Without a project the whole node is shown. */
  projectId?: string;
  onClose: () => void;
}

interface Aggregate {
  calls?: number;
  input?: number;
  output?: number;
  cacheRead?: number;
  cacheWrite?: number;
  costUsd?: number;
  unpriced?: number;
}
interface Summary {
  total?: Aggregate;
  groups?: Array<{ key: string; agg: Aggregate }>;
  since?: string;
  rate?: number;
}
interface RecordsPage {
  rows?: UsageRecord[];
  total?: number;
}

const RANGE_LABEL = { today: 'usageToday', '7d': 'usage7d', '30d': 'usage30d', custom: 'usageCustom' } as const;
const n = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The node's model usage over a range of UTC days: totals, a chart by day, a table by model, the records. */
export function NodeUsageDialog({ client, projectId, onClose }: NodeUsageDialogProps) {
  const labels = useLabels();
  const errorText = useErrorText();
  const [rangeKind, setRangeKind] = useState<UsageRangeKind>('7d');
  const [custom, setCustom] = useState<DayRange>(() => rangeFor('7d', Date.now(), { from: '', to: '' }));
  const [currency, setCurrency] = useState('USD');
  const [currencies, setCurrencies] = useState<string[]>(['USD']);
  const [busy, setBusy] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [error, setError] = useState('');
  const [byDay, setByDay] = useState<Summary | null>(null);
  const [byModel, setByModel] = useState<Summary | null>(null);
  const [records, setRecords] = useState<UsageRecord[]>([]);
  const [recordTotal, setRecordTotal] = useState(0);
  const [page, setPage] = useState(0);
  const [rate, setRate] = useState(1);
  const [pricingOpen, setPricingOpen] = useState(false);
  const [reloads, setReloads] = useState(0);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  // The range is fixed when asked for, so a dialog left open past midnight keeps what it showed.
  const range = rangeFor(rangeKind, Date.now(), custom);
  const scope = projectId ? { projectId } : {};

  const loadCurrencies = useCallback(() => {
    Promise.resolve()
      .then(() => client.usagePricing<{ rate?: Record<string, unknown> }>())
      .then(
        (p) => live.current && setCurrencies(currencyChoices(p?.rate)),
        () => live.current && setCurrencies(['USD']),
      );
  }, [client]);
  useEffect(loadCurrencies, [loadCurrencies]);

  const generation = useRef(0);
  useEffect(() => {
    const mine = ++generation.current;
    const current = () => live.current && mine === generation.current;
    setBusy(true);
    setError('');
    setPage(0);
    const base = { from: range.from, to: range.to, currency, ...scope };
    Promise.all([
      client.usageSummary<Summary>({ ...base, groupBy: 'day' }),
      client.usageSummary<Summary>({ ...base, groupBy: 'model' }),
      client.usageRecords<RecordsPage>({ from: range.from, to: range.to, ...scope, limit: USAGE_PAGE_SIZE, offset: 0 }),
    ])
      .then(([day, model, recs]) => {
        if (!current()) return;
        setByDay(day ?? {});
        setByModel(model ?? {});
        setRecords(Array.isArray(recs?.rows) ? recs.rows : []);
        setRecordTotal(n(recs?.total));
        setRate(n(day?.rate) > 0 ? n(day?.rate) : 1);
      })
      .catch((err: unknown) => current() && setError(errorText(err)))
      .finally(() => current() && setBusy(false));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, range.from, range.to, currency, projectId, reloads]);

  const turnPage = async (p: number) => {
    const target = Math.max(0, p);
    const mine = ++generation.current;
    setBusy(true);
    setError('');
    try {
      const recs = await client.usageRecords<RecordsPage>({ from: range.from, to: range.to, ...scope, limit: USAGE_PAGE_SIZE, offset: target * USAGE_PAGE_SIZE });
      if (!live.current || mine !== generation.current) return;
      setRecords(Array.isArray(recs?.rows) ? recs.rows : []);
      setRecordTotal(n(recs?.total));
      setPage(target);
    } catch (err) {
      if (live.current && mine === generation.current) setError(errorText(err));
    } finally {
      if (live.current && mine === generation.current) setBusy(false);
    }
  };

  const exportCsv = async () => {
    setExporting(true);
    setError('');
    try {
      const rows = await gatherUsageRecords(client, { from: range.from, to: range.to, ...scope });
      await saveTextFile(usageExportName(projectId, range), usageCsv(rows), 'text/csv;charset=utf-8');
    } catch (err) {
      if (live.current) setError(errorText(err));
    } finally {
      if (live.current) setExporting(false);
    }
  };

  const cost = (usd: unknown) => formatUsageCost(n(usd), currency, rate, labels.lang);
  const total = byDay?.total ?? {};
  const days = Array.isArray(byDay?.groups) ? byDay.groups : [];
  const models = Array.isArray(byModel?.groups) ? byModel.groups : [];
  const largest = Math.max(1, ...days.map((d) => n(d.agg?.input) + n(d.agg?.output)));
  const hitShare = n(total.input) > 0 ? Math.round((n(total.cacheRead) / n(total.input)) * 100) : 0;
  const pager = pagerFigures(page, recordTotal);
  const since = typeof byDay?.since === 'string' ? byDay.since.slice(0, 10) : '';

  return (
    <Dialog
      title={labels.usage}
      icon="activity"
      className="cq-ni-usage-dialog"
      onClose={onClose}
      extra={
        <ConsoleButton size="sm" variant="ghost" onClick={() => setPricingOpen(true)} data-action="usage-pricing">
          <Icon name="tag" size={13} /> {labels.usagePricing}
        </ConsoleButton>
      }
    >
      <div className="cq-ni-usage" data-testid="node-usage" data-busy={busy ? '1' : undefined}>
        <div className="cq-ni-usage-bar">
          <div className="cq-ni-seg" role="group">
            {USAGE_RANGES.map((k) => (
              <button key={k} type="button" className={'cq-ni-seg-btn' + (k === rangeKind ? ' cq-ni-seg-on' : '')} aria-pressed={k === rangeKind} data-range={k} onClick={() => setRangeKind(k)}>
                {labels[RANGE_LABEL[k]]}
              </button>
            ))}
          </div>
          {rangeKind === 'custom' ? (
            <span className="cq-ni-dates">
              <input type="date" className="cq-ni-input cq-ni-date" value={custom.from} aria-label="from" onChange={(e) => e.target.value && setCustom((c) => ({ ...c, from: e.target.value }))} />
              <span>–</span>
              <input type="date" className="cq-ni-input cq-ni-date" value={custom.to} aria-label="to" onChange={(e) => e.target.value && setCustom((c) => ({ ...c, to: e.target.value }))} />
            </span>
          ) : (
            <span className="cq-muted cq-ni-range" data-testid="usage-range">
              {range.from} – {range.to}
            </span>
          )}
          <span className="cq-ni-grow" />
          <Select
            size="sm"
            value={currency}
            title={labels.usageCurrency}
            align="right"
            options={currencies.map((c) => ({ value: c, label: currencyName(c, labels.lang) }))}
            onChange={setCurrency}
          />
          <ConsoleButton size="sm" variant="ghost" disabled={busy} title={labels.refreshFiles} aria-label={labels.refreshFiles} onClick={() => setReloads((r) => r + 1)}>
            <Icon name="refresh" size={14} />
          </ConsoleButton>
          <ConsoleButton size="sm" disabled={exporting} onClick={() => void exportCsv()} data-action="usage-export">
            <Icon name="download" size={13} /> {labels.usageExport}
          </ConsoleButton>
        </div>
        {error && (
          <div className="cq-err-text" role="alert">
            {error}
          </div>
        )}
        <div className="cq-ni-cards cq-ni-cards-5">
          <Card label={labels.usageCalls} value={String(n(total.calls))} />
          <Card label={labels.usageInput} value={formatTokensShort(n(total.input))} />
          <Card label={labels.usageOutput} value={formatTokensShort(n(total.output))} />
          <Card label={labels.usageCache} value={formatTokensShort(n(total.cacheRead))} sub={`${hitShare}%`} />
          <Card label={labels.usageCost} value={cost(total.costUsd)} />
        </div>
        {(since || n(total.unpriced) > 0) && (
          <div className="cq-ni-usage-meta">
            {since && (
              <span className="cq-muted">
                {labels.usageSince}: {since}
              </span>
            )}
            {n(total.unpriced) > 0 && (
              <span className="cq-ni-warn-text">
                {labels.usageUnpriced}: {n(total.unpriced)}
              </span>
            )}
          </div>
        )}
        <h4 className="cq-ni-h">{labels.usageByDay}</h4>
        {days.length === 0 ? (
          <div className="cq-muted cq-ni-empty">{labels.usageEmpty}</div>
        ) : (
          <div className="cq-ni-chart" data-testid="usage-chart">
            {days.map((d) => {
              const input = n(d.agg?.input);
              const output = n(d.agg?.output);
              return (
                <div key={d.key} className="cq-ni-chart-col" title={`${d.key} · ${labels.usageInput} ${formatTokensShort(input)} / ${labels.usageOutput} ${formatTokensShort(output)} · ${cost(d.agg?.costUsd)}`}>
                  <div className="cq-ni-chart-bar" style={{ height: dayBarHeight(input + output, largest) }} />
                  <span className="cq-ni-chart-label">{d.key.slice(5)}</span>
                </div>
              );
            })}
          </div>
        )}
        <h4 className="cq-ni-h">{labels.usageByModel}</h4>
        <div className="cq-table-wrap">
          <table className="cq-table cq-table-sm" data-testid="usage-models">
            <thead>
              <tr>
                <th>{labels.nsProviderModel}</th>
                <th className="cq-align-right">{labels.usageCalls}</th>
                <th className="cq-align-right">{labels.usageInput}</th>
                <th className="cq-align-right">{labels.usageOutput}</th>
                <th className="cq-align-right">{labels.usageCacheRead}</th>
                <th className="cq-align-right">{labels.usageCost}</th>
              </tr>
            </thead>
            <tbody>
              {models.map((m) => (
                <tr key={m.key}>
                  <td>{m.key}</td>
                  <td className="cq-align-right">{n(m.agg?.calls)}</td>
                  <td className="cq-align-right">{formatTokensShort(n(m.agg?.input))}</td>
                  <td className="cq-align-right">{formatTokensShort(n(m.agg?.output))}</td>
                  <td className="cq-align-right">{formatTokensShort(n(m.agg?.cacheRead))}</td>
                  <td className="cq-align-right">{cost(m.agg?.costUsd)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <h4 className="cq-ni-h">{labels.usageRecords}</h4>
        <div className="cq-table-wrap">
          <table className="cq-table cq-table-sm" data-testid="usage-records">
            <thead>
              <tr>
                <th>{labels.sdTime}</th>
                <th>{labels.nsProviderModel}</th>
                <th className="cq-align-right">{labels.usageInput}</th>
                <th className="cq-align-right">{labels.usageOutput}</th>
                <th className="cq-align-right">{labels.usageCacheRead}</th>
                <th className="cq-align-right">{labels.usageCost}</th>
              </tr>
            </thead>
            <tbody>
              {records.map((r, i) => (
                <tr key={r.id ?? i}>
                  <td className="cq-ni-mono">{formatRecordTime(r.ts)}</td>
                  <td>{r.model}</td>
                  <td className="cq-align-right">{formatTokensShort(n(r.input))}</td>
                  <td className="cq-align-right">{formatTokensShort(n(r.output))}</td>
                  <td className="cq-align-right">{formatTokensShort(n(r.cacheRead))}</td>
                  <td className="cq-align-right">{r.costUsd === null || r.costUsd === undefined ? '—' : cost(r.costUsd)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        {recordTotal > USAGE_PAGE_SIZE && (
          <div className="cq-ni-pager" data-testid="usage-pager">
            <span className="cq-muted">
              {pager.first}–{pager.last} / {recordTotal}
            </span>
            <ConsoleButton size="sm" disabled={page === 0 || busy} onClick={() => void turnPage(page - 1)}>
              {labels.usagePagePrev}
            </ConsoleButton>
            <span>
              {page + 1} / {pager.pages}
            </span>
            <ConsoleButton size="sm" disabled={page + 1 >= pager.pages || busy} onClick={() => void turnPage(page + 1)}>
              {labels.usagePageNext}
            </ConsoleButton>
          </div>
        )}
      </div>
      {pricingOpen && (
        <UsagePricingDialog
          client={client}
          onClose={() => setPricingOpen(false)}
          onSaved={() => {
            loadCurrencies();
            setReloads((r) => r + 1);
          }}
        />
      )}
    </Dialog>
  );
}

function Card({ label, value, sub }: { label: string; value: string; sub?: string }) {
  return (
    <div className="cq-ni-card">
      <span className="cq-ni-card-label">{label}</span>
      <b className="cq-ni-card-value">{value}</b>
      {sub !== undefined && <span className="cq-muted cq-ni-card-sub">{sub}</span>}
    </div>
  );
}
