import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { Dialog } from '../../ui/widgets/Modal';
import './notices.css';

export interface PastedFilesDialogProps {
  files: readonly File[];
  title?: string;
  busy: boolean;
  onUpload: () => void;
  onNewSession: () => void;
  onClose: () => void;
}

const SHOWN = 4;

/** Where pasted or dropped files go: the project's uploads folder, or a new chat. */
export function PastedFilesDialog({ files, title, busy, onUpload, onNewSession, onClose }: PastedFilesDialogProps) {
  const labels = useLabels();
  return (
    <Dialog title={title || labels.pasteFilesTitle} icon="paperclip" className="cq-pasted-dialog" onClose={() => !busy && onClose()}>
      <p className="cq-muted cq-pasted-hint">{labels.pasteFilesHint}</p>
      <ul className="cq-pasted-list">
        {files.slice(0, SHOWN).map((file, i) => (
          <li key={i + ':' + file.name}>
            <Icon name={file.type.startsWith('image/') ? 'image' : 'file'} size={14} />
            <span className="cq-pasted-name">{file.name}</span>
          </li>
        ))}
        {files.length > SHOWN && <li className="cq-muted">…</li>}
      </ul>
      <div className="cq-pasted-actions">
        <ConsoleButton disabled={busy} data-action="upload" onClick={onUpload}>
          {labels.pasteToWorkspace}
        </ConsoleButton>
        <ConsoleButton variant="primary" disabled={busy} data-action="new-session" onClick={onNewSession}>
          {labels.pasteNewSession}
        </ConsoleButton>
      </div>
    </Dialog>
  );
}
