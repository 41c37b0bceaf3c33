import { useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { errorLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Dialog } from '../../ui/widgets/Modal';
import { useStillOpen } from '../../ui/widgets/useStillOpen';
import { lastPathComponent } from './dirEntries';
import { DirectoryPicker } from './DirectoryPicker';
import './projects.css';

export interface CreateProjectDialogProps {
  client: NodeClient;
  onClose: () => void;
  onCreated: (projectId: string) => void;
}


/** A new project (workspace): a name and, behind the advanced button, a working folder on the node. */
export function CreateProjectDialog({ client, onClose, onCreated }: CreateProjectDialogProps) {
  const labels = useLabels();
  const [name, setName] = useState(labels.defaultWorkspaceName);
  const [root, setRoot] = useState('');
  const [advanced, setAdvanced] = useState(false);
  const [picking, setPicking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const stillOpen = useStillOpen();

  const picked = (path: string) => {
    setPicking(false);
    setRoot(path);
    // A name the user typed stays; the default one gives way to the folder's own name.
    const folder = lastPathComponent(path);
    if (folder && (name.trim() === '' || name === labels.defaultWorkspaceName)) setName(folder);
  };

  const create = async () => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      const spec: { name?: string; workspaceRoot?: string } = {};
      if (name.trim()) spec.name = name.trim();
      if (root.trim()) spec.workspaceRoot = root.trim();
      const created = await client.createProject<{ id?: string }>(spec);
      // Closed meanwhile: the project exists, but the console is not moved to it behind the user's back.
      if (!stillOpen()) return;
      if (!created || typeof created.id !== 'string') throw new Error(labels.actionFailed);
      onCreated(created.id);
    } catch (e) {
      if (stillOpen()) setError(errorLabel(labels, e));
    } finally {
      if (stillOpen()) setBusy(false);
    }
  };

  return (
    <Dialog title={labels.createProject} icon="plus" className="cq-create-project" onClose={onClose} dirty={name !== labels.defaultWorkspaceName || root !== ''}>
      <form
        className="cq-form"
        onSubmit={(e) => {
          e.preventDefault();
          void create();
        }}
      >
        <label className="cq-form-field">
          <span className="cq-form-label">{labels.projectName}</span>
          <input name="projectName" value={name} placeholder={labels.projectNamePlaceholder} autoFocus onChange={(e) => setName(e.target.value)} />
        </label>
        {!advanced ? (
          <div className="cq-form-row">
            <span className="cq-muted">{labels.workspaceDefaultHint}</span>
            <ConsoleButton size="sm" variant="ghost" className="cq-workspace-advanced" onClick={() => setAdvanced(true)}>
              {labels.workspaceAdvanced}
            </ConsoleButton>
          </div>
        ) : (
          <label className="cq-form-field">
            <span className="cq-form-label">{labels.workspaceRoot}</span>
            <span className="cq-form-row">
              <input name="workspaceRoot" className="cq-grow" value={root} placeholder={labels.workspaceRootPlaceholder} onChange={(e) => setRoot(e.target.value)} />
              <ConsoleButton size="sm" className="cq-browse" onClick={() => setPicking(true)}>
                {labels.browse}
              </ConsoleButton>
            </span>
          </label>
        )}
        {error && (
          <div className="cq-err-text" role="alert">
            {error}
          </div>
        )}
        <div className="modal-actions">
          <ConsoleButton onClick={onClose}>{labels.cancel}</ConsoleButton>
          <ConsoleButton type="submit" variant="primary" disabled={busy}>
            {busy ? labels.creating : labels.create}
          </ConsoleButton>
        </div>
      </form>
      {picking && <DirectoryPicker client={client} initialPath={root.trim()} onClose={() => setPicking(false)} onSelect={picked} />}
    </Dialog>
  );
}
