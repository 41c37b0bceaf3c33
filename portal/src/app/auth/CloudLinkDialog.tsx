// Linking the local node by hand with a connection code, seeing the link and unlinking it.

import { useCallback, useEffect, useState } from 'react';
import { punctuation, useI18n } from '../../i18n';
import { defaultHubUrl, getLocalNode } from '../../lib/desktop';
import { getHubBaseUrl } from '../../lib/hub/session';
import { Button } from '../../ui/widgets/Button';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { Field } from '../../ui/widgets/Field';
import { Modal } from '../../ui/widgets/Modal';
import { callNode, nodeEndpoint, nodeRefusal, readFleetStatus, type FleetStatus } from '../../lib/desktop/localNodeFleet';

type Message = { ok: boolean; text: string } | null;

const errorMessage = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function CloudLinkDialog({ onClose }: { onClose: () => void }) {
  const { t, lang } = useI18n();
  const p = punctuation(lang);
  const [node] = useState(getLocalNode);
  const [status, setStatus] = useState<FleetStatus | null>(null);
  const [hubUrl, setHubUrl] = useState(getHubBaseUrl);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  const [confirming, setConfirming] = useState(false);

  const reload = useCallback(async () => {
    if (!node) return;
    const { base, headers } = nodeEndpoint(node);
    setStatus(await readFleetStatus(base, headers));
  }, [node]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const link = async () => {
    if (!node) return;
    const hub = hubUrl.trim().replace(/\/$/, '');
    const trimmedCode = code.trim();
    if (!hub || !trimmedCode) {
      setMessage({ ok: false, text: t('cloud.enterCode') });
      return;
    }
    setBusy(true);
    try {
      const { base, headers } = nodeEndpoint(node);
      const answer = await callNode(base, headers, 'POST', '/api/v1/fleet/enroll', { hubUrl: hub, code: trimmedCode });
      if (!answer.ok) throw new Error(nodeRefusal(answer).message);
      const data = answer.body && typeof answer.body === 'object' ? answer.body.data : null;
      const nodeId = data && typeof data === 'object' && typeof data.nodeId === 'string' ? data.nodeId : '';
      setCode('');
      setMessage({ ok: true, text: t('cloud.linked') + ' · ' + nodeId });
      await reload();
    } catch (e) {
      setMessage({ ok: false, text: t('cloud.linkFailed') + ': ' + errorMessage(e) });
    } finally {
      setBusy(false);
    }
  };

  const unlink = async () => {
    setConfirming(false);
    if (!node) return;
    setBusy(true);
    try {
      const { base, headers } = nodeEndpoint(node);
      const answer = await callNode(base, headers, 'POST', '/api/v1/fleet/unlink');
      if (!answer.ok) throw new Error('HTTP ' + answer.status);
      setMessage({ ok: true, text: t('cloud.unlinked') });
      await reload();
    } catch (e) {
      setMessage({ ok: false, text: t('cloud.opFailed') + ': ' + errorMessage(e) });
    } finally {
      setBusy(false);
    }
  };

  const messageLine = message && <p className={message.ok ? 'msg-ok' : 'msg-err'}>{message.text}</p>;

  let body;
  if (!node) {
    body = <p className="msg-err">{t('cloud.onlyDesktop')}</p>;
  } else if (status?.linked) {
    body = (
      <>
        <p className="cloud-line">
          {t('cloud.linked') + p.colon + t('cloud.node')} <b>{status.nodeId}</b>
          {p.aside(status.online ? t('cloud.online') : t('cloud.connecting'))}
        </p>
        <p className="cloud-line muted">
          {p.labelled(t('cloud.hub'), status.hubUrl || '-')}
        </p>
        <p className="cloud-line muted">
          {p.labelled(t('cloud.gateway'), status.gatewayUrl || '-')}
        </p>
        {messageLine}
        <div className="modal-actions">
          <Button onClick={onClose}>{t('common.close')}</Button>
          <Button variant="danger" disabled={busy} onClick={() => setConfirming(true)}>
            {t('cloud.unlink')}
          </Button>
        </div>
      </>
    );
  } else {
    body = (
      <>
        <p className="cloud-intro">{t('cloud.intro')}</p>
        <Field label={t('cloud.hub')} value={hubUrl} placeholder={defaultHubUrl()} onChange={(e) => setHubUrl(e.target.value)} />
        <Field label={t('cloud.code')} value={code} placeholder={t('cloud.codePlaceholder')} onChange={(e) => setCode(e.target.value)} />
        {messageLine}
        <div className="modal-actions">
          <Button onClick={onClose}>{t('common.close')}</Button>
          <Button variant="primary" disabled={busy || code.trim() === ''} onClick={() => void link()}>
            {busy ? t('cloud.linking') : t('cloud.link')}
          </Button>
        </div>
      </>
    );
  }

  return (
    <>
      <Modal title={t('cloud.title')} icon="globe" className="cloud-dialog" onClose={onClose}>
        {body}
      </Modal>
      {confirming && (
        <ConfirmDialog
          title={t('cloud.unlink')}
          message={t('cloud.unlinkConfirm')}
          confirmText={t('cloud.unlink')}
          cancelText={t('common.cancel')}
          danger
          icon="logout"
          onConfirm={() => void unlink()}
          onClose={() => setConfirming(false)}
        />
      )}
    </>
  );
}
