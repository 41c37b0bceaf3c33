import { useCallback, useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { Icon } from '../../ui/widgets/Icon';
import { DiffView } from './DiffView';
import { turnTime } from './gitModel';
import './git.css';

export interface SessionChangesPanelProps {
  client: NodeClient;
  projectId: string;
  sessionId: string | null | undefined;
}

interface ChangeTurn {
  turn: number | string;
  ts?: string;
  files?: string[];
  commit?: string | null;
}
interface ChangesAnswer {
  enabled?: boolean;
  reason?: string;
  turns?: ChangeTurn[];
}
interface RestoreAnswer {
  restored?: string[];
  overwritten?: string[];
}

const turnNumber = (t: ChangeTurn) => {
  const n = Number(t.turn);
  return Number.isFinite(n) ? n : 0;
};

/** The files the node saved per turn of a chat: their diffs, and a way back to them. */
export function SessionChangesPanel({ client, projectId, sessionId }: SessionChangesPanelProps) {
  const labels = useLabels();
  const [answer, setAnswer] = useState<ChangesAnswer | null>(null);
  const [open, setOpen] = useState<string | null>(null);
  const [patch, setPatch] = useState<{ turn: string; text?: string; error?: string } | null>(null);
  const [confirm, setConfirm] = useState<ChangeTurn | null>(null);
  const [result, setResult] = useState<RestoreAnswer | null>(null);
  const [error, setError] = useState('');
  const generation = useRef(0);

  const load = useCallback(async () => {
    if (!sessionId) return;
    const gen = ++generation.current;
    setAnswer((a) => (a ? { ...a } : null));
    try {
      const a = (await client.getSessionChanges<ChangesAnswer>(projectId, sessionId)) ?? {};
      const turns = [...(a.turns ?? [])].sort((x, y) => turnNumber(y) - turnNumber(x));
      if (gen === generation.current) setAnswer({ enabled: a.enabled !== false, reason: a.reason, turns });
    } catch (e) {
      if (gen === generation.current) setAnswer({ enabled: false, reason: errorLabel(labels, e), turns: [] });
    }
  }, [client, projectId, sessionId]);

  useEffect(() => {
    setAnswer(null);
    setOpen(null);
    setPatch(null);
    setResult(null);
    setError('');
    void load();
  }, [load]);

  const toggle = async (t: ChangeTurn) => {
    const id = String(t.turn);
    if (open === id) {
      setOpen(null);
      return;
    }
    setOpen(id);
    setPatch({ turn: id });
    try {
      const a = await client.getSessionChangeDiff<{ patch?: string }>(projectId, sessionId!, t.turn);
      setPatch((p) => (p?.turn === id ? { turn: id, text: String(a?.patch ?? '') } : p));
    } catch (e) {
      setPatch((p) => (p?.turn === id ? { turn: id, error: errorLabel(labels, e) } : p));
    }
  };

  const restore = async (t: ChangeTurn) => {
    setConfirm(null);
    setError('');
    try {
      const a = await client.restoreSessionChange<RestoreAnswer>(projectId, sessionId!, t.turn);
      setResult(a ?? {});
    } catch (e) {
      setError(errorLabel(labels, e));
    }
  };

  const turns = answer?.turns ?? [];
  return (
    <div className="cq-git" data-testid="changes-panel">
      <div className="cq-git-bar">
        <Icon name="layers" size={15} />
        <strong style={{ flex: 1 }}>{labels.changesTitle}</strong>
        {sessionId && (
          <button type="button" className="cq-btn cq-ghost cq-small" title={labels.changesRefresh} aria-label={labels.changesRefresh} onClick={() => void load()} data-action="refresh">
            <Icon name="refresh" size={14} />
          </button>
        )}
      </div>
      {error && <div className="cq-git-line cq-git-error">{error}</div>}
      {result && (
        <div className="cq-changes-result" data-testid="changes-result">
          <div>✅ {formatLabel(labels.changesRestored, { n: (result.restored ?? []).length }, labels.lang)}</div>
          {(result.overwritten ?? []).length > 0 && (
            <div>
              {formatLabel(labels.changesOverwritten, { n: (result.overwritten ?? []).length }, labels.lang)}
              <ul className="cq-changes-files">
                {(result.overwritten ?? []).map((p) => (
                  <li key={p}>{p}</li>
                ))}
              </ul>
            </div>
          )}
          <button type="button" className="cq-btn cq-small" onClick={() => setResult(null)}>
            {labels.close}
          </button>
        </div>
      )}
      <div className="cq-git-list">
        {!sessionId ? (
          <div className="cq-git-empty">{labels.changesNoSession}</div>
        ) : answer === null ? (
          <div className="cq-git-empty">{labels.changesLoading}</div>
        ) : !answer.enabled ? (
          <div className="cq-git-empty">
            {labels.changesDisabled}
            {answer.reason ? <div className="cq-muted">{answer.reason}</div> : null}
          </div>
        ) : turns.length === 0 ? (
          <div className="cq-git-empty">{labels.changesEmpty}</div>
        ) : (
          turns.map((t) => {
            const id = String(t.turn);
            const files = t.files ?? [];
            return (
              <div key={id} className="cq-changes-turn" data-turn={id}>
                <button type="button" className="cq-changes-head" aria-expanded={open === id} onClick={() => void toggle(t)}>
                  <strong>#{id}</strong>
                  <span className="cq-muted">{turnTime(t.ts)}</span>
                  <span style={{ marginLeft: 'auto' }}>{formatLabel(labels.changesFileCount, { n: files.length }, labels.lang)}</span>
                </button>
                {open === id && (
                  <div className="cq-changes-body">
                    <ul className="cq-changes-files">
                      {files.map((f) => (
                        <li key={f}>{f}</li>
                      ))}
                    </ul>
                    {patch?.turn === id && patch.error !== undefined ? (
                      <div className="cq-git-error">⚠️ {patch.error}</div>
                    ) : patch?.turn === id && patch.text !== undefined ? (
                      <div className="cq-changes-diff">
                        <DiffView diff={patch.text} />
                      </div>
                    ) : (
                      <div className="cq-muted">…</div>
                    )}
                    <button type="button" className="cq-btn cq-small" onClick={() => setConfirm(t)} data-action="restore">
                      {labels.changesRestore}
                    </button>
                  </div>
                )}
              </div>
            );
          })
        )}
      </div>
      {confirm && (
        <ConfirmDialog
          title={labels.changesRestore}
          danger
          icon="undo"
          message={formatLabel(labels.changesRestoreConfirm, { turn: String(confirm.turn), n: (confirm.files ?? []).length }, labels.lang)}
          confirmText={labels.changesRestore}
          onClose={() => setConfirm(null)}
          onConfirm={() => void restore(confirm)}
        />
      )}
    </div>
  );
}
