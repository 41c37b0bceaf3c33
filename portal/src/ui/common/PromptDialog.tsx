import { useId, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useLabels } from '../labels/LabelsProvider';
import { ConsoleButton } from '../widgets/Button';
import { Dialog } from '../widgets/Modal';
import { errorLabel } from '../labels';

export interface PromptDialogProps {
  title: ReactNode;
  label?: ReactNode;
  defaultValue?: string;
  placeholder?: string;
  icon?: string;
  multiline?: boolean;
  /** Receives the trimmed value; a rejection keeps the dialog open with its message. */
  onConfirm: (value: string) => unknown;
  onClose: () => void;
}


/** Asks for one line (or a short text) of input. */
export function PromptDialog({
  title,
  label,
  defaultValue = '',
  placeholder,
  icon = 'edit',
  multiline = false,
  onConfirm,
  onClose,
}: PromptDialogProps) {
  const labels = useLabels();
  const [value, setValue] = useState(defaultValue);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const inputId = useId();
  const trimmed = value.trim();

  const confirm = async () => {
    if (!trimmed || busy) return;
    setBusy(true);
    setError('');
    try {
      await onConfirm(trimmed);
    } catch (err) {
      setError(errorLabel(labels, err));
      setBusy(false);
      return;
    }
    onClose();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    // Enter that ends an input-method composition picks the characters; it must not submit.
    if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
    if (multiline && !(e.ctrlKey || e.metaKey)) return;
    e.preventDefault();
    void confirm();
  };

  const field = {
    id: inputId,
    value,
    placeholder,
    autoFocus: true,
    onChange: (e: { target: { value: string } }) => setValue(e.target.value),
    onKeyDown,
  };

  return (
    <Dialog title={title} icon={icon} onClose={onClose} className="cq-modal-prompt">
      <label className="cq-prompt-label" htmlFor={inputId}>
        {label ?? title}
      </label>
      {multiline ? <textarea className="cq-prompt-textarea" rows={3} {...field} /> : <input className="cq-prompt-input" type="text" {...field} />}
      {error && <div className="cq-err-text">{error}</div>}
      <div className="modal-actions">
        <ConsoleButton onClick={onClose}>{labels.cancel}</ConsoleButton>
        <ConsoleButton variant="primary" disabled={busy || !trimmed} onClick={() => void confirm()}>
          {labels.save}
        </ConsoleButton>
      </div>
    </Dialog>
  );
}
