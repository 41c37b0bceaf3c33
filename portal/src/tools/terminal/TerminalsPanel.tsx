import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { errorLabel, useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';
import { applyRoving, rovingFocus, rovingKey } from '../../ui/widgets/rovingGrid';
import { PromptDialog } from '../../ui/common/PromptDialog';
import { TerminalHistoryDialog } from './TerminalHistoryDialog';
import { isTerminalUnsupported, newTerminalName, retentionDays } from './terminalModel';
import './terminal.css';

export interface TerminalEntry {
  id: string;
  label?: string;
  cwd?: string;
  status?: string;
}

export interface TerminalsPanelProps {
  client: NodeClient;
  projectId: string;
  onOpenTerminal: (terminal: TerminalEntry) => void;
  autoOpenNew?: boolean;
}

const rawMessage = (e: unknown) => (e instanceof Error ? e.message : String(e ?? ''));
const SAVED_MS = 1800;

/** A project's terminals on the node: create, open, rename, stop, remove; their history and how long they stay. */
export const TerminalsPanel = memo(function TerminalsPanel({ client, projectId, onOpenTerminal, autoOpenNew = true }: TerminalsPanelProps) {
  const labels = useLabels();
  const [list, setList] = useState<TerminalEntry[] | null>(null);
  const [unsupported, setUnsupported] = useState(false);
  const [error, setError] = useState('');
  const [busyIds, setBusyIds] = useState<ReadonlySet<string>>(new Set());
  const [creating, setCreating] = useState(false);
  const [renaming, setRenaming] = useState<TerminalEntry | null>(null);
  const [history, setHistory] = useState<TerminalEntry | null>(null);
  const [saved, setSaved] = useState<number | null>(null);
  const [field, setField] = useState('');
  const [confirmed, setConfirmed] = useState(false);
  const generation = useRef(0);
  // The list is one Tab stop; the arrows walk its terminals and their buttons.
  const rowsRef = useRef<HTMLUListElement>(null);
  useLayoutEffect(() => {
    if (rowsRef.current) applyRoving(rowsRef.current, null);
  });

  const load = useCallback(async () => {
    const gen = generation.current;
    try {
      const terminals = await client.listTerminals<TerminalEntry>(projectId);
      if (gen !== generation.current) return;
      setList(terminals ?? []);
      setUnsupported(false);
      setError('');
    } catch (e) {
      if (gen !== generation.current) return;
      if (isTerminalUnsupported(rawMessage(e))) setUnsupported(true);
      else setError(errorLabel(labels, e));
      setList((l) => l ?? []);
    }
  }, [client, projectId]);

  useEffect(() => {
    generation.current++;
    setList(null);
    setError('');
    setUnsupported(false);
    void load();
    Promise.resolve()
      .then(() => client.getTerminalSettings<{ retentionDays?: number }>(projectId))
      .then((s) => {
        if (typeof s?.retentionDays === 'number') {
          setSaved(s.retentionDays);
          setField(String(s.retentionDays));
        }
      })
      .catch(() => undefined);
    // Terminals opened or ended anywhere (another window, the agent) show up here.
    const unsubscribe = client.streamTerminals(projectId, (record) => {
      if (record.kind === 'opened' || record.kind === 'exited') void load();
    });
    return unsubscribe;
  }, [client, projectId, load]);

  useEffect(() => {
    if (!confirmed) return;
    const timer = setTimeout(() => setConfirmed(false), SAVED_MS);
    return () => clearTimeout(timer);
  }, [confirmed]);

  const withBusy = async (id: string, action: () => Promise<void>) => {
    if (busyIds.has(id)) return;
    setBusyIds((s) => new Set(s).add(id));
    setError('');
    try {
      await action();
    } catch (e) {
      setError(errorLabel(labels, e));
    } finally {
      setBusyIds((s) => {
        const next = new Set(s);
        next.delete(id);
        return next;
      });
    }
  };
  const replace = (entry: TerminalEntry | null | undefined) => {
    if (entry && entry.id) setList((l) => (l ?? []).map((t) => (t.id === entry.id ? { ...t, ...entry } : t)));
  };

  const create = async () => {
    if (creating) return;
    setCreating(true);
    setError('');
    try {
      const name = newTerminalName(labels.termDefaultName, (list ?? []).map((x) => x.label));
      const t = await client.createTerminal<TerminalEntry>(projectId, name);
      setList((l) => [t, ...(l ?? []).filter((x) => x.id !== t.id)]);
      if (autoOpenNew) onOpenTerminal(t);
    } catch (e) {
      setError(errorLabel(labels, e));
    } finally {
      setCreating(false);
    }
  };

  const saveRetention = async () => {
    const days = retentionDays(field);
    if (days === null) return;
    try {
      const s = await client.updateTerminalSettings<{ retentionDays?: number }>(projectId, { retentionDays: days });
      const value = typeof s?.retentionDays === 'number' ? s.retentionDays : days;
      setSaved(value);
      setField(String(value));
      setConfirmed(true);
      void load();
    } catch (e) {
      setError(errorLabel(labels, e));
    }
  };

  if (unsupported) {
    return (
      <div className="cq-term-panel" data-testid="terminals-panel">
        <div className="cq-term-empty">
          <Icon name="terminal" size={28} />
          <div>{labels.termUnsupported}</div>
        </div>
      </div>
    );
  }

  return (
    <div className="cq-term-panel" data-testid="terminals-panel">
      <div className="cq-term-panel-bar">
        <Icon name="terminal" size={15} />
        <strong style={{ flex: 1 }}>{labels.railTerminal}</strong>
        <button type="button" className="cq-btn cq-primary cq-small" disabled={creating} onClick={() => void create()} data-action="new-terminal">
          <Icon name="plus" size={13} /> {labels.termNew}
        </button>
      </div>
      {error && <div className="cq-term-error">{error}</div>}
      <div className="cq-term-list">
        {list === null ? (
          <div className="cq-term-empty">…</div>
        ) : list.length === 0 ? (
          <div className="cq-term-empty">
            <Icon name="terminal" size={28} />
            <div>{labels.termNoTerminals}</div>
            <div className="cq-muted">{labels.termNoTerminalsHint}</div>
            <button type="button" className="cq-btn cq-small" disabled={creating} onClick={() => void create()}>
              {labels.termNew}
            </button>
          </div>
        ) : (
          <ul ref={rowsRef} className="cq-term-rows" aria-label={labels.railTerminal} onKeyDown={(e) => rovingKey(e.currentTarget, e)} onFocus={(e) => rovingFocus(e.currentTarget, e.target)}>
            {list.map((t) => {
              const busy = busyIds.has(t.id);
              const running = t.status === 'running';
              const status = t.status === 'running' ? labels.termRunning : t.status === 'exited' ? labels.termExited : '';
              return (
                <li key={t.id} className="cq-term-row" data-terminal-id={t.id} data-status={t.status}>
                  <button type="button" className="cq-term-row-open" title={t.label || t.id} onClick={() => onOpenTerminal(t)} data-action="open">
                    <span className={'cq-term-dot cq-term-dot-' + (t.status || 'unknown')} />
                    <span className="cq-term-row-text">
                      <span className="cq-term-row-label">{t.label || t.id}</span>
                      {status && <span className="vy-sr-only">{status}</span>}
                      <span className="cq-term-row-cwd" title={t.cwd}>
                        {t.cwd}
                      </span>
                    </span>
                  </button>
                  <span className="cq-term-row-actions">
                    <button type="button" className="cq-btn cq-ghost cq-small" disabled={busy} title={labels.termRename} aria-label={labels.termRename} onClick={() => setRenaming(t)} data-action="rename">
                      <Icon name="edit" size={13} />
                    </button>
                    <button type="button" className="cq-btn cq-ghost cq-small" disabled={busy} title={labels.termHistoryTitle} aria-label={labels.termHistoryTitle} onClick={() => setHistory(t)} data-action="history">
                      <Icon name="clock" size={13} />
                    </button>
                    {running && (
                      <button
                        type="button"
                        className="cq-btn cq-ghost cq-small"
                        disabled={busy}
                        title={labels.termCloseProcess}
                        aria-label={labels.termCloseProcess}
                        onClick={() => void withBusy(t.id, async () => replace(await client.closeTerminal<TerminalEntry>(projectId, t.id)))}
                        data-action="stop"
                      >
                        <Icon name="stop" size={13} />
                      </button>
                    )}
                    <button
                      type="button"
                      className="cq-btn cq-ghost cq-small"
                      disabled={busy}
                      title={labels.termRemove}
                      aria-label={labels.termRemove}
                      onClick={() =>
                        void withBusy(t.id, async () => {
                          await client.removeTerminal(projectId, t.id);
                          setList((l) => (l ?? []).filter((x) => x.id !== t.id));
                        })
                      }
                      data-action="remove"
                    >
                      <Icon name="trash" size={13} />
                    </button>
                  </span>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <div className="cq-term-retention" title={labels.termRetentionHint}>
        <label>
          {labels.termRetention}{' '}
          <input
            type="number"
            min={1}
            max={365}
            value={field}
            onChange={(e) => setField(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void saveRetention();
            }}
            onBlur={() => {
              if (field !== String(saved ?? '')) void saveRetention();
            }}
            data-testid="terminal-retention"
          />{' '}
          {labels.termRetentionUnit}
        </label>
        {confirmed && (
          <span className="cq-term-saved">
            {labels.termSave} ✓
          </span>
        )}
      </div>
      {renaming && (
        <PromptDialog
          title={labels.termRename}
          defaultValue={renaming.label ?? ''}
          icon="terminal"
          onClose={() => setRenaming(null)}
          onConfirm={async (name) => {
            const id = renaming.id;
            await withBusy(id, async () => replace(await client.renameTerminal<TerminalEntry>(projectId, id, name)));
          }}
        />
      )}
      {history && <TerminalHistoryDialog client={client} projectId={projectId} terminal={history} onClose={() => setHistory(null)} />}
    </div>
  );
});
