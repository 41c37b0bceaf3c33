// The console's yes-or-no question: the shared confirmation, plus a yes-button that stays disabled while
// the request it started runs, so that a second click can never send the same action twice.

import type { ReactNode } from 'react';
import { useI18n } from '../../i18n';
import { useLabels } from '../../ui/labels/LabelsProvider';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Dialog } from '../../ui/widgets/Modal';

export interface AdminConfirmProps {
  title: ReactNode;
  message: ReactNode;
  danger?: boolean;
  icon?: string;
  busy?: boolean;
  onConfirm: () => void;
  onClose: () => void;
}

export function AdminConfirm({ title, message, danger = false, icon, busy = false, onConfirm, onClose }: AdminConfirmProps) {
  const { t } = useI18n();
  const labels = useLabels();
  return (
    <Dialog title={title} onClose={onClose} className="cq-modal-confirm" icon={icon ?? (danger ? 'trash' : 'info')}>
      <div className="cq-confirm-message">{message}</div>
      <div className="modal-actions">
        <ConsoleButton onClick={onClose}>{labels.cancel}</ConsoleButton>
        <ConsoleButton variant={danger ? 'danger' : 'primary'} disabled={busy} aria-busy={busy || undefined} onClick={onConfirm}>
          {busy ? t('common.submitting') : labels.save}
        </ConsoleButton>
      </div>
    </Dialog>
  );
}
