// The composer's buttons that attach files or a whole folder, through the system's file chooser.
import { useRef } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets/Icon';

export function AttachMenu(props: { disabled: boolean; onFiles(files: File[]): void; onFolder(files: File[]): void }) {
  const labels = useLabels();
  const fileRef = useRef<HTMLInputElement>(null);
  const folderRef = useRef<HTMLInputElement>(null);
  const take = (input: HTMLInputElement, handle: (files: File[]) => void) => {
    const files = Array.from(input.files ?? []);
    input.value = '';
    handle(files);
  };
  return (
    <span className="cq-attach">
      <button type="button" className="cq-icon-btn" title={labels.ftUpload} disabled={props.disabled} onClick={() => fileRef.current?.click()}>
        <Icon name="paperclip" size={14} />
      </button>
      <button type="button" className="cq-icon-btn" title={labels.composerUploadFolder} disabled={props.disabled} onClick={() => folderRef.current?.click()}>
        <Icon name="folderPlus" size={14} />
      </button>
      <input ref={fileRef} type="file" multiple hidden onChange={(e) => take(e.currentTarget, props.onFiles)} />
      <input
        ref={folderRef}
        type="file"
        hidden
        {...({ webkitdirectory: '' } as Record<string, string>)}
        onChange={(e) => take(e.currentTarget, props.onFolder)}
      />
    </span>
  );
}
