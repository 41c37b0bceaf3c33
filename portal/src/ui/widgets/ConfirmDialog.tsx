import type { ReactNode } from 'react';
import { useLabels } from '../labels/LabelsProvider';
import { ConsoleButton } from './Button';
import { Dialog } from './Modal';

export interface ConfirmDialogProps {
  title?: ReactNode;
  message?: ReactNode;
  confirmText?: ReactNode;
  cancelText?: ReactNode;
  danger?: boolean;
  icon?: string;
  onConfirm: () => void;
  onClose: () => void;
}

/** A yes-or-no question; it never closes itself, the caller does in `onClose` or after `onConfirm`. */
export function ConfirmDialog({ title, message, confirmText, cancelText, danger = false, icon, onConfirm, onClose }: ConfirmDialogProps) {
  const labels = useLabels();
  return (
    <Dialog title={title} onClose={onClose} className="cq-modal-confirm" icon={icon ?? (danger ? 'trash' : 'info')}>
      <div className="cq-confirm-message">{message}</div>
      <div className="modal-actions">
        <ConsoleButton onClick={onClose}>{cancelText ?? labels.cancel}</ConsoleButton>
        <ConsoleButton variant={danger ? 'danger' : 'primary'} onClick={onConfirm}>
          {confirmText ?? labels.save}
        </ConsoleButton>
      </div>
    </Dialog>
  );
}
