// The owner's sharing dialog for one device: grant another account time-limited access, list the grants,
// revoke one after a confirmation.

import { useCallback, useEffect, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { createNodeGrant, listNodeGrants, revokeNodeGrant } from '../../lib/hub/fleetApi';
import { getHubBaseUrl, getHubToken } from '../../lib/hub/session';
import type { NodeGrant } from '../../lib/hub/types';
import { Button } from '../../ui/widgets/Button';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { Field } from '../../ui/widgets/Field';
import { Modal } from '../../ui/widgets/Modal';
import { TimeText } from '../../ui/widgets/TimeText';
import { useLatestGuard } from '../common';
import { defaultShareExpiry, expiryToIso, grantStatusKey } from './shareModel';
import './devices.css';

export interface NodeShareDialogProps {
  fleetId: string;
  nodeId: string;
  nodeLabel: string;
  onClose: () => void;
  /** The moment the dialog counts its default expiry from; the clock when not given. */
  now?: () => number;
}

export function NodeShareDialog({ fleetId, nodeId, nodeLabel, onClose, now = Date.now }: NodeShareDialogProps) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const guard = useLatestGuard();
  const [grants, setGrants] = useState<NodeGrant[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [account, setAccount] = useState('');
  const [expiry, setExpiry] = useState(() => defaultShareExpiry(now()));
  const [allowSpend, setAllowSpend] = useState(true);
  const [revoking, setRevoking] = useState<NodeGrant | null>(null);

  const load = useCallback(async () => {
    const token = getHubToken();
    if (!token) return;
    const ticket = guard.next();
    try {
      const list = await listNodeGrants(getHubBaseUrl(), token, fleetId, nodeId);
      if (!guard.isLatest(ticket)) return;
      setGrants(Array.isArray(list) ? list : []);
      setError('');
    } catch (e) {
      if (guard.isLatest(ticket)) setError(errorText(e));
    } finally {
      if (guard.isLatest(ticket)) setLoading(false);
    }
  }, [fleetId, nodeId, guard, errorText]);

  useEffect(() => {
    void load();
  }, [load]);

  const grant = async () => {
    const token = getHubToken();
    const trimmed = account.trim();
    if (!token || !trimmed || !expiry) return;
    const expiresAt = expiryToIso(expiry);
    if (!expiresAt) {
      setError(t('share.badTime'));
      return;
    }
    setBusy(true);
    setError('');
    try {
      await createNodeGrant(getHubBaseUrl(), token, fleetId, nodeId, { account: trimmed, expiresAt, allowModelSpend: allowSpend });
      setAccount('');
      await load();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const revoke = async (g: NodeGrant) => {
    const token = getHubToken();
    if (!token) return;
    setBusy(true);
    setError('');
    try {
      await revokeNodeGrant(getHubBaseUrl(), token, fleetId, nodeId, g.id);
      await load();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal title={t('share.title') + ' · ' + nodeLabel} icon="group" onClose={onClose} className="dv-share">
      {error && <div className="msg-err">{error}</div>}
      <div className="notice">{t('share.modelSpendNotice')}</div>
      <Field label={t('share.account')} placeholder={t('share.accountPlaceholder')} value={account} onChange={(e) => setAccount(e.target.value)} name="share-account" />
      <Field label={t('share.expiresAt')} type="datetime-local" value={expiry} onChange={(e) => setExpiry(e.target.value)} name="share-expiry" />
      <label className="dv-check">
        <input type="checkbox" checked={allowSpend} onChange={(e) => setAllowSpend(e.target.checked)} />
        {t('share.allowModelSpend')}
      </label>
      <div className="modal-actions">
        <Button onClick={onClose}>{t('common.close')}</Button>
        <Button variant="primary" disabled={busy || !account.trim()} onClick={() => void grant()}>
          {t('share.create')}
        </Button>
      </div>
      <h4 className="dv-sub">{t('share.grantedTo')}</h4>
      {loading ? (
        <div className="muted">{t('common.loading')}</div>
      ) : grants.length === 0 ? (
        <div className="muted">{t('share.none')}</div>
      ) : (
        <div className="dv-grants">
          {grants.map((g) => (
            <div key={g.id} className="ws-row dv-grant-row" data-status={g.status}>
              <span className="ws-name">{g.toUser?.label}</span>
              <span className="muted">{t(grantStatusKey(g))}</span>
              <span className="dv-spacer" />
              <TimeText value={g.expiresAt} />
              {g.status === 'active' && (
                <Button variant="danger-ghost" size="small" disabled={busy} onClick={() => setRevoking(g)}>
                  {t('share.revoke')}
                </Button>
              )}
            </div>
          ))}
        </div>
      )}
      {revoking && (
        <ConfirmDialog
          title={t('share.revoke')}
          message={t('share.revokeConfirm', { name: revoking.toUser?.label ?? '' })}
          confirmText={t('share.revoke')}
          danger
          icon="close"
          onClose={() => setRevoking(null)}
          onConfirm={() => {
            const g = revoking;
            setRevoking(null);
            void revoke(g);
          }}
        />
      )}
    </Modal>
  );
}
