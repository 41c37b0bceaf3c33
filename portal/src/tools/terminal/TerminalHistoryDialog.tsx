import { useEffect, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { errorLabel, useLabels } from '../../ui/labels';
import { Dialog } from '../../ui/widgets/Modal';
import { historyDetail, historyTime, type TerminalHistoryRecord } from './terminalModel';
import './terminal.css';

export const HISTORY_DIALOG_LIMIT = 500;

export interface TerminalHistoryDialogProps {
  client: NodeClient;
  projectId: string;
  terminal: { id: string; label?: string };
  onClose: () => void;
}

/** The commands and exits the node recorded for one terminal (its output is left out). */
export function TerminalHistoryDialog({ client, projectId, terminal, onClose }: TerminalHistoryDialogProps) {
  const labels = useLabels();
  const [records, setRecords] = useState<TerminalHistoryRecord[] | null>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    let cancelled = false;
    Promise.resolve()
      .then(() => client.terminalHistory<TerminalHistoryRecord>(projectId, terminal.id, { limit: HISTORY_DIALOG_LIMIT }))
      .then(
        (list) => {
          if (!cancelled) setRecords((list ?? []).filter((r) => r && r.t !== 'out'));
        },
        (e) => {
          if (cancelled) return;
          setError(errorLabel(labels, e));
          setRecords([]);
        },
      );
    return () => {
      cancelled = true;
    };
  }, [client, projectId, terminal.id]);

  return (
    <Dialog title={`${terminal.label || terminal.id} · ${labels.termHistoryTitle}`} icon="clock" onClose={onClose} className="cq-term-history-dialog">
      {error && <div className="cq-err-text">{error}</div>}
      <div className="cq-term-history" data-testid="terminal-history">
        {records === null ? (
          <div className="cq-muted">…</div>
        ) : records.length === 0 ? (
          <div className="cq-muted">{labels.termHistoryEmpty}</div>
        ) : (
          records.map((r, i) => (
            <div key={i} className={'cq-term-history-row cq-term-history-' + (r.t === 'cmd' ? 'cmd' : 'exit')}>
              <span className="cq-muted">{historyTime(r.ts)}</span>
              <span className="cq-term-history-text">{historyDetail(r, { cmd: labels.termHistoryCmd, exit: labels.termHistoryExit })}</span>
            </div>
          ))
        )}
      </div>
    </Dialog>
  );
}
