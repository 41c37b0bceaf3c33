// Who an own device is shared with: one row per share, expired ones faded.

import { useI18n } from '../../i18n';
import { Button } from '../../ui/widgets/Button';
import { cx } from '../../ui/widgets/cx';
import { Modal } from '../../ui/widgets/Modal';
import { TimeText } from '../../ui/widgets/TimeText';
import type { NodeShareSummary } from '../workspace/workspaceModel';

export function ShareListDialog({ nodeLabel, shares, onClose }: { nodeLabel: string; shares: readonly NodeShareSummary[]; onClose: () => void }) {
  const { t } = useI18n();
  return (
    <Modal title={t('share.outTitle') + ' · ' + nodeLabel} icon="group" onClose={onClose}>
      <div className="dv-share-list">
        {shares.map((s) => (
          <div key={s.grantId} className={cx('ws-row dv-share-row', s.status !== 'active' && 'is-expired')}>
            <b className="ws-name" title={s.toUserLabel}>
              {s.toUserLabel}
            </b>
            <span className={cx('ws-tag', s.status === 'active' ? 'ws-tag-ok' : 'ws-tag-warn')}>
              {t(s.status === 'active' ? 'share.statusActive' : 'share.statusExpired')}
            </span>
            <span className="dv-spacer" />
            <span className="muted">
              {t('share.outColSharedAt')} <TimeText value={s.createdAt} />
            </span>
            <span className="muted">
              {t('share.outColExpires')} <TimeText value={s.expiresAt} />
            </span>
          </div>
        ))}
      </div>
      <div className="modal-actions">
        <Button onClick={onClose}>{t('common.close')}</Button>
      </div>
    </Modal>
  );
}
