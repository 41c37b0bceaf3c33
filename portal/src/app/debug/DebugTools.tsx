// The desktop's version and folders, and the reset of this computer's local data.

import { useEffect, useState } from 'react';
import { useErrorText, useI18n } from '../../i18n';
import { getDebugInfo, isDesktopShell, type DebugInfo } from '../../lib/desktop';
import { Button } from '../../ui/widgets/Button';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { Icon } from '../../ui/widgets/Icon';
import { Modal } from '../../ui/widgets/Modal';
import { resetLocalData } from './resetLocalData';


function PathRow({ label, value }: { label: string; value: string | undefined }) {
  return (
    <div className="kv">
      <span className="kv-key">{label}</span>
      <span className="kv-val debug-path" title={value || undefined}>
        {value || '—'}
      </span>
    </div>
  );
}

export function DebugTools({ onClose }: { onClose: () => void }) {
  const { t } = useI18n();
  const errorText = useErrorText();
  const [desktop] = useState(isDesktopShell);
  const [info, setInfo] = useState<DebugInfo | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    void getDebugInfo().then((d) => alive && setInfo(d));
    return () => {
      alive = false;
    };
  }, []);

  const reset = async () => {
    setConfirming(false);
    setRunning(true);
    setError(null);
    try {
      await resetLocalData();
      // The page is being replaced; keep the busy state until it goes.
    } catch (e) {
      setError(errorText(e));
      setRunning(false);
    }
  };
  // Nothing may close the tools while the reset runs: its outcome must be seen.
  const close = () => {
    if (!running) onClose();
  };

  return (
    <>
      <Modal title={t('debug.title')} icon="settings" className="debug-tools" onClose={close}>
        {!desktop && <p className="notice notice-warn">{t('debug.desktopOnly')}</p>}
        <div className="kv">
          <span className="kv-key">{t('debug.version')}</span>
          <span className="kv-val">{info?.version ? 'v' + info.version : '—'}</span>
        </div>
        <PathRow label={t('debug.dataDir')} value={info?.dataDir} />
        <PathRow label={t('debug.workspace')} value={info?.workspace} />
        <div className="debug-danger">
          <div className="debug-danger-title">
            <Icon name="trash" size={16} />
            {t('debug.resetTitle')}
          </div>
          <p className="muted">{t('debug.resetDesc')}</p>
          <p className="muted">{t('debug.resetKeeps')}</p>
          {error && (
            <p className="msg-err" role="alert">
              {error}
            </p>
          )}
          <Button variant="danger" disabled={!desktop || running} onClick={() => setConfirming(true)}>
            {running ? t('debug.resetting') : t('debug.reset')}
          </Button>
        </div>
        <div className="modal-actions">
          <Button disabled={running} onClick={close}>
            {t('common.close')}
          </Button>
        </div>
      </Modal>
      {confirming && (
        <ConfirmDialog
          title={t('debug.resetTitle')}
          message={t('debug.resetConfirm')}
          confirmText={t('debug.reset')}
          cancelText={t('common.cancel')}
          danger
          icon="trash"
          onConfirm={() => void reset()}
          onClose={() => setConfirming(false)}
        />
      )}
    </>
  );
}
