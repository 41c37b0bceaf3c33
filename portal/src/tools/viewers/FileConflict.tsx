// The bar an editor shows when its file changed elsewhere while it holds unsaved edits: keep the edits
// (written over the file), take the file's text, or compare the two side by side first.

import { useMemo, useState } from 'react';
import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Dialog } from '../../ui/widgets/Modal';
import { DiffView } from '../git/DiffView';
import { unifiedTextDiff } from '../git/textDiff';

export interface FileConflictState {
  /** The file's text now (empty when it was deleted). */
  diskText: string;
  deleted: boolean;
}

export interface FileConflictBarProps {
  conflict: FileConflictState;
  mine: string;
  name: string;
  busy: boolean;
  onKeepMine: () => void;
  onTakeTheirs: () => void;
}

export function FileConflictBar({ conflict, mine, name, busy, onKeepMine, onTakeTheirs }: FileConflictBarProps) {
  const labels = useLabels();
  const [comparing, setComparing] = useState(false);
  const actions = (after: () => void = () => undefined) => (
    <>
      <ConsoleButton size="sm" variant="primary" data-action="keep-mine" disabled={busy} onClick={() => (after(), onKeepMine())}>
        {labels.fileConflictKeepMine}
      </ConsoleButton>
      <ConsoleButton size="sm" data-action="take-theirs" disabled={busy} onClick={() => (after(), onTakeTheirs())}>
        {labels.fileConflictTakeTheirs}
      </ConsoleButton>
    </>
  );
  return (
    <div className="fv-conflict" role="alert" data-testid="file-conflict">
      <span className="fv-conflict-text">{conflict.deleted ? labels.fileConflictDeleted : labels.fileConflict}</span>
      <span className="fv-conflict-actions">
        {actions()}
        {!conflict.deleted && (
          <ConsoleButton size="sm" variant="ghost" data-action="compare" onClick={() => setComparing(true)}>
            {labels.fileConflictCompare}
          </ConsoleButton>
        )}
      </span>
      {comparing && (
        <CompareDialog name={name} disk={conflict.diskText} mine={mine} onClose={() => setComparing(false)}>
          {actions(() => setComparing(false))}
        </CompareDialog>
      )}
    </div>
  );
}

function CompareDialog({ name, disk, mine, onClose, children }: { name: string; disk: string; mine: string; onClose: () => void; children: React.ReactNode }) {
  const labels = useLabels();
  const diff = useMemo(() => unifiedTextDiff(disk, mine, { old: name, new: name }), [disk, mine, name]);
  return (
    <Dialog title={`${labels.fileConflictCompare} · ${name}`} icon="git" className="fv-compare-dialog" onClose={onClose}>
      <div className="fv-compare-legend">
        <span className="fv-compare-side fv-compare-disk">{labels.fileConflictDisk}</span>
        <span className="fv-compare-side fv-compare-mine">{labels.fileConflictMine}</span>
      </div>
      <div className="fv-compare-body">{diff ? <DiffView diff={diff} layout="split" hideFileMeta /> : <div className="cq-muted">{labels.fileConflictSame}</div>}</div>
      <div className="modal-actions fv-compare-actions">{children}</div>
    </Dialog>
  );
}
