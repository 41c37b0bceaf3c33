import { useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { useErrorText } from '../../i18n';
import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { Dialog } from '../../ui/widgets/Modal';
import { buildPricing, pricingRows, type PriceRow, type RateRow, type UsagePricing } from './usageModel';
import './nodeInfo.css';

export interface UsagePricingDialogProps {
  client: NodeClient;
  onClose: () => void;
  onSaved?: () => void;
}

const PRICE_FIELDS = ['input', 'output', 'cacheRead', 'cacheWrite'] as const;
const emptyPrice = (): PriceRow => ({ vendor: '', model: '', input: '0', output: '0', cacheRead: '', cacheWrite: '' });

/** The node's price table (US dollars per million tokens, per vendor and model) and its currency rates. */
export function UsagePricingDialog({ client, onClose, onSaved }: UsagePricingDialogProps) {
  const labels = useLabels();
  const errorText = useErrorText();
  const [prices, setPrices] = useState<PriceRow[] | null>(null);
  const [rates, setRates] = useState<RateRow[]>([]);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    Promise.resolve()
      .then(() => client.usagePricing<Partial<UsagePricing>>())
      .then(
        (p) => {
          if (!live.current) return;
          const rows = pricingRows(p);
          setPrices(rows.prices);
          setRates(rows.rates);
        },
        (err: unknown) => live.current && setError(errorText(err)),
      );
    return () => {
      live.current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client]);

  const editPrice = (i: number, patch: Partial<PriceRow>) => setPrices((rows) => rows && rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  const editRate = (i: number, patch: Partial<RateRow>) => setRates((rows) => rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));

  const save = async () => {
    if (!prices) return;
    setSaving(true);
    setSaved(false);
    setError('');
    try {
      await client.updateUsagePricing(buildPricing(prices, rates));
      if (!live.current) return;
      setSaved(true);
      onSaved?.();
    } catch (err) {
      if (live.current) setError(errorText(err));
    } finally {
      if (live.current) setSaving(false);
    }
  };

  const priceLabel = { input: labels.usageInput, output: labels.usageOutput, cacheRead: labels.usageCacheRead, cacheWrite: labels.usageCacheWrite };

  return (
    <Dialog title={labels.usagePricingTitle} icon="tag" className="cq-ni-pricing-dialog" onClose={onClose}>
      <div className="cq-ni-pricing" data-testid="usage-pricing">
        <p className="cq-muted cq-ni-foot">{labels.usagePricingHint}</p>
        {error && (
          <div className="cq-err-text" role="alert">
            {error}
          </div>
        )}
        {prices === null ? (
          !error && <div className="cq-muted">…</div>
        ) : (
          <>
            <h4 className="cq-ni-h">{labels.usageRate}</h4>
            <div className="cq-ni-rate-rows">
              {rates.map((r, i) => (
                <div key={i} className="cq-ni-rate-row" data-rate-row={i}>
                  <input className="cq-ni-input" value={r.code} placeholder="CNY" aria-label={labels.usageCurrency} onChange={(e) => editRate(i, { code: e.target.value })} />
                  <input className="cq-ni-input" value={r.value} placeholder="7.20" inputMode="decimal" aria-label={labels.usageRate} onChange={(e) => editRate(i, { value: e.target.value })} />
                  <button type="button" className="cq-ni-icon-btn" aria-label={labels.delete} title={labels.delete} onClick={() => setRates((rows) => rows.filter((_, j) => j !== i))}>
                    <Icon name="trash" size={14} />
                  </button>
                </div>
              ))}
            </div>
            <ConsoleButton size="sm" variant="ghost" onClick={() => setRates((rows) => [...rows, { code: '', value: '' }])} data-action="add-rate">
              <Icon name="plus" size={13} /> {labels.usageAddRate}
            </ConsoleButton>
            <h4 className="cq-ni-h">{labels.usagePricingTable}</h4>
            <div className="cq-table-wrap">
              <table className="cq-table cq-table-sm cq-ni-price-table">
                <thead>
                  <tr>
                    <th>type</th>
                    <th>{labels.nsProviderModel}</th>
                    {PRICE_FIELDS.map((f) => (
                      <th key={f}>{priceLabel[f]}</th>
                    ))}
                    <th />
                  </tr>
                </thead>
                <tbody>
                  {prices.map((r, i) => (
                    <tr key={i} data-price-row={i}>
                      <td>
                        <input className="cq-ni-input" value={r.vendor} placeholder="deepseek" aria-label="type" onChange={(e) => editPrice(i, { vendor: e.target.value })} />
                      </td>
                      <td>
                        <input className="cq-ni-input" value={r.model} placeholder="deepseek-flash / deepseek-*" aria-label={labels.nsProviderModel} onChange={(e) => editPrice(i, { model: e.target.value })} />
                      </td>
                      {PRICE_FIELDS.map((f) => (
                        <td key={f}>
                          <input className="cq-ni-input cq-ni-num" value={r[f]} inputMode="decimal" aria-label={priceLabel[f]} onChange={(e) => editPrice(i, { [f]: e.target.value })} />
                        </td>
                      ))}
                      <td>
                        <button type="button" className="cq-ni-icon-btn" aria-label={labels.delete} title={labels.delete} onClick={() => setPrices((rows) => rows && rows.filter((_, j) => j !== i))}>
                          <Icon name="trash" size={14} />
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
            <ConsoleButton size="sm" variant="ghost" onClick={() => setPrices((rows) => [...(rows ?? []), emptyPrice()])} data-action="add-price">
              <Icon name="plus" size={13} /> {labels.usageAddPrice}
            </ConsoleButton>
          </>
        )}
        <div className="cq-ni-actions">
          {saved && <span className="cq-ni-saved">{labels.save} ✓</span>}
          <ConsoleButton size="sm" variant="primary" disabled={saving || prices === null} onClick={() => void save()} data-action="pricing-save">
            {saving ? labels.saving : labels.save}
          </ConsoleButton>
          <ConsoleButton size="sm" variant="ghost" onClick={onClose}>
            {labels.close}
          </ConsoleButton>
        </div>
      </div>
    </Dialog>
  );
}
