import { useId, useState, type KeyboardEvent } from 'react';
import { errorLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Dialog } from '../../ui/widgets/Modal';

// Like the shared prompt, but the question may stay empty: the agent is then asked to look for the fault.
export function AskAiDialog({ onAsk, onClose }: { onAsk: (question: string) => unknown; onClose: () => void }) {
  const labels = useLabels();
  const [value, setValue] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const id = useId();
  const ask = async () => {
    if (busy) return;
    setBusy(true);
    setError('');
    try {
      await onAsk(value.trim());
    } catch (e) {
      setError(errorLabel(labels, e));
      setBusy(false);
      return;
    }
    onClose();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey) && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void ask();
    }
  };
  return (
    <Dialog title={labels.termAskAiTitle} icon="robot" onClose={onClose} className="cq-modal-prompt">
      <label className="cq-prompt-label" htmlFor={id}>
        {labels.termAskAiLabel}
      </label>
      <textarea id={id} className="cq-prompt-textarea" rows={3} autoFocus value={value} placeholder={labels.termAskAiPlaceholder} onChange={(e) => setValue(e.target.value)} onKeyDown={onKeyDown} />
      {error && <div className="cq-err-text">{error}</div>}
      <div className="modal-actions">
        <ConsoleButton onClick={onClose}>{labels.cancel}</ConsoleButton>
        <ConsoleButton variant="primary" disabled={busy} onClick={() => void ask()} data-action="ask">
          {labels.termAskAi}
        </ConsoleButton>
      </div>
    </Dialog>
  );
}
