import { useEffect, useRef, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { useErrorText } from '../../i18n';
import { formatLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Dialog } from '../../ui/widgets/Modal';
import { followInstall, isSelfUpdateMissing, mergeCheck, type SelfUpdateCheck, type SelfUpdatePhase, type SelfUpdateState } from './selfUpdate';
import './nodeInfo.css';

export interface NodeSelfUpdatePanelProps {
  client: NodeClient;
  projectId?: string;
  /** The engine version the host facts showed. */
  currentVersion?: string;
  onClose: () => void;
  /** Called once, when the node answers with its new version. */
  onUpdated?: () => void;
}

/** Drives a node's engine update and follows the node through its restart. */
export function NodeSelfUpdatePanel({ client, projectId, currentVersion, onClose, onUpdated }: NodeSelfUpdatePanelProps) {
  const labels = useLabels();
  const errorText = useErrorText();
  const [loading, setLoading] = useState(true);
  const [state, setState] = useState<SelfUpdateState | null>(null);
  const [checking, setChecking] = useState(false);
  const [latest, setLatest] = useState<string | null>(null);
  const [notes, setNotes] = useState('');
  const [phase, setPhase] = useState<SelfUpdatePhase>('idle');
  const [message, setMessage] = useState('');
  const [error, setError] = useState('');
  const [force, setForce] = useState(false);
  const [starting, setStarting] = useState(false);
  const [tooOld, setTooOld] = useState(false);
  const live = useRef(true);
  const stopFollow = useRef<(() => void) | null>(null);
  const onUpdatedRef = useRef(onUpdated);
  onUpdatedRef.current = onUpdated;

  const describe = (err: unknown) => (isSelfUpdateMissing(err) ? labels.nuTooOld : errorText(err));

  useEffect(() => {
    live.current = true;
    Promise.resolve()
      .then(() => client.selfUpdateStatus<SelfUpdateState>(projectId))
      .then(
        (s) => live.current && setState(s ?? {}),
        (err: unknown) => {
          if (!live.current) return;
          setTooOld(isSelfUpdateMissing(err));
          setError(describe(err));
        },
      )
      .finally(() => live.current && setLoading(false));
    return () => {
      live.current = false;
      stopFollow.current?.();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client, projectId]);

  const check = async () => {
    setChecking(true);
    setError('');
    try {
      const answer = (await client.selfUpdateCheck<SelfUpdateCheck>(projectId)) ?? {};
      if (!live.current) return;
      setState((s) => mergeCheck(s, answer));
      setLatest(answer.updateAvailable && answer.latestVersion ? answer.latestVersion : null);
      setNotes(typeof answer.notes === 'string' ? answer.notes : '');
      setMessage(typeof answer.reason === 'string' ? answer.reason : '');
    } catch (err) {
      if (live.current) setError(describe(err));
    } finally {
      if (live.current) setChecking(false);
    }
  };

  const running = phase === 'installing' || phase === 'restarting';
  const enabled = state !== null && state.enabled !== false;

  const install = async () => {
    setError('');
    setMessage('');
    setState((s) => (s ? { ...s, reason: undefined } : s));
    setStarting(true);
    try {
      const answer = (await client.selfUpdateInstall<{ accepted?: boolean; message?: string; fromVersion?: string }>(projectId, force)) ?? {};
      if (!live.current) return;
      if (!answer.accepted) {
        setMessage(answer.message ?? '');
        return;
      }
      setPhase('installing');
      setMessage(answer.message ?? '');
      stopFollow.current = followInstall({
        client,
        projectId,
        fromVersion: currentVersion || answer.fromVersion || null,
        lastError: state?.lastError ?? null,
        onPhase: (next, detail) => {
          if (!live.current) return;
          setPhase(next);
          if (detail?.version) {
            const version = detail.version;
            setMessage(formatLabel(labels.nuUpdatedTo, { version }));
            // The node now runs the new version; the panel says so rather than the one it left.
            setState((s) => (s ? { ...s, currentVersion: version } : s));
          }
          else if (detail?.timeout) setMessage(labels.nuRestartTimeout);
          else if (detail?.error) setMessage(detail.error);
        },
        onUpdated: () => onUpdatedRef.current?.(),
      });
    } catch (err) {
      if (!live.current) return;
      setPhase('failed');
      setError(describe(err));
    } finally {
      if (live.current) setStarting(false);
    }
  };

  const shownVersion = state?.currentVersion || currentVersion;
  const canInstall = latest !== null && !running && !starting && phase !== 'done' && enabled;

  return (
    <Dialog title={labels.nuTitle} icon="refresh" className="cq-ni-update-dialog" onClose={onClose}>
      <div className="cq-ni-update" data-testid="node-self-update" data-phase={phase}>
        {loading ? (
          <div className="cq-muted">…</div>
        ) : (
          <>
            <div className="cq-ni-update-row">
              <span className="cq-muted">{labels.nuCurrent}</span>
              <b data-testid="nu-current">{shownVersion ? `v${shownVersion}` : '—'}</b>
              {state?.serviceManager ? <span className="cq-muted"> · {state.serviceManager}</span> : null}
            </div>
            {state !== null && !enabled && <div className="cq-ni-warn">{state.reason || labels.nuUnavailable}</div>}
            {latest !== null && (
              <div className="cq-ni-update-row">
                <span className="cq-muted">{labels.nuLatest}</span>
                <b data-testid="nu-latest">v{latest}</b>
              </div>
            )}
            {notes && <pre className="cq-ni-update-notes">{notes}</pre>}
            {message && (
              <div className={phase === 'failed' ? 'cq-err-text' : 'cq-ni-update-message'} data-testid="nu-message">
                {message}
              </div>
            )}
            {error && (
              <div className="cq-err-text" role="alert" data-testid="nu-error">
                {error}
              </div>
            )}
            {running && <div className="cq-ni-warn">{phase === 'installing' ? labels.nuInstalling : labels.nuRestarting}</div>}
          </>
        )}
        <label className="cq-ni-check">
          <input type="checkbox" checked={force} disabled={running} onChange={(e) => setForce(e.target.checked)} />
          {labels.nuForce}
        </label>
        <div className="cq-ni-actions">
          <ConsoleButton size="sm" disabled={checking || running || loading} onClick={() => void check()} data-action="nu-check">
            {checking ? labels.nuChecking : labels.nuCheck}
          </ConsoleButton>
          {!tooOld && (
            <ConsoleButton size="sm" variant="primary" disabled={!canInstall} onClick={() => void install()} data-action="nu-install">
              {labels.nuInstall}
            </ConsoleButton>
          )}
          <ConsoleButton size="sm" variant="ghost" onClick={onClose}>
            {labels.close}
          </ConsoleButton>
        </div>
        <p className="cq-muted cq-ni-foot">{force ? labels.nuForceHint : labels.nuHint}</p>
      </div>
    </Dialog>
  );
}
