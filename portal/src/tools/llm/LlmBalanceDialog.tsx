import { useCallback, useEffect, useRef, useState } from 'react';
import { punctuation } from '../../i18n';
import { errorLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Dialog } from '../../ui/widgets/Modal';
import type { NodeClient } from '../../lib/node';
import { formatYuan, shortfallOf, topupLink } from './balance';

export interface LlmBalanceDialogProps {
  client: NodeClient;
  /** What the last request needed, in yuan. */
  needed?: number | null;
  /** Opens the top-up in the app; without it the node's top-up page is linked. */
  onTopup?: (amount: number | null) => void;
  onClose: () => void;
}

interface Balance {
  available?: unknown;
  reserved?: unknown;
  topupUrl?: unknown;
  reason?: unknown;
}

/** The hosted model's balance on the node: what is available, what a request needed, and the way to top up. */
export function LlmBalanceDialog({ client, needed = null, onTopup, onClose }: LlmBalanceDialogProps) {
  const labels = useLabels();
  const p = punctuation(labels.lang);
  const [balance, setBalance] = useState<Balance | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  const load = useCallback(() => {
    setLoading(true);
    setError(null);
    Promise.resolve()
      .then(() => client.getLlmBalance<Balance>())
      .then(
        (answer) => live.current && setBalance(answer ?? {}),
        (e: unknown) => live.current && setError(errorLabel(labels, e)),
      )
      .finally(() => live.current && setLoading(false));
  }, [client]);
  useEffect(load, [load]);

  const available = typeof balance?.available === 'number' && Number.isFinite(balance.available) ? balance.available : null;
  const reserved = typeof balance?.reserved === 'number' ? balance.reserved : 0;
  const short = shortfallOf(needed, available);
  const link = onTopup ? null : topupLink(balance?.topupUrl, short);
  const reason = typeof balance?.reason === 'string' && balance.reason ? balance.reason : null;

  return (
    <Dialog title={labels.llmBalanceTitle} icon="tag" onClose={onClose} className="cq-balance-dialog">
      <div className="cq-balance" data-testid="llm-balance">
        {loading && balance === null ? (
          <div className="cq-muted">…</div>
        ) : available !== null ? (
          <>
            <div className="cq-balance-available">
              <span className="cq-muted">{labels.llmBalanceAvailable}</span> <b data-testid="balance-available">{formatYuan(available)}</b>
            </div>
            {reserved > 0 && <div>{p.labelled(labels.llmBalanceReserved, formatYuan(reserved))}</div>}
            {typeof needed === 'number' && (
              <div>
                {p.labelled(labels.llmBalanceNeeded, formatYuan(needed))}
                {short !== null && p.aside(p.labelled(labels.llmBalanceShort, formatYuan(short)))}
              </div>
            )}
          </>
        ) : (
          <div className="cq-err-text">{reason ?? error ?? labels.llmBalanceUnavailable}</div>
        )}
        <div className="cq-balance-actions">
          <ConsoleButton size="sm" disabled={loading} onClick={load}>
            {labels.llmBalanceRefresh}
          </ConsoleButton>
          {onTopup ? (
            <ConsoleButton size="sm" variant="primary" onClick={() => onTopup(short !== null && short > 0 ? short : (needed ?? null))}>
              {labels.llmBalanceTopup}
            </ConsoleButton>
          ) : (
            link && (
              <a className="cq-btn cq-small cq-primary" href={link} target="_blank" rel="noopener noreferrer">
                {labels.llmBalanceTopup}
              </a>
            )
          )}
        </div>
        <div className="cq-muted">{onTopup ? labels.llmBalanceTopupInline : labels.llmBalanceAfterTopup}</div>
      </div>
    </Dialog>
  );
}
