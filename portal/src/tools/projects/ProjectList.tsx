import { useEffect, useState, type MutableRefObject } from 'react';
import type { NodeClient } from '../../lib/node';
import { EntityIcon } from '../../ui/common';
import { errorLabel, formatLabel, useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { ConfirmDialog } from '../../ui/widgets/ConfirmDialog';
import { Icon } from '../../ui/widgets/Icon';
import { CreateProjectDialog } from './CreateProjectDialog';
import { DirectoryPicker } from './DirectoryPicker';
import './projects.css';

export interface ProjectSummary {
  id: string;
  name?: string;
  workspaceRoot?: string;
  sessionCount?: number;
}

export interface ProjectListProps {
  client: NodeClient;
  projects: readonly ProjectSummary[];
  activeId?: string | null;
  onOpen: (projectId: string) => void;
  /** Reads the projects again. */
  onChanged: () => unknown;
  /** Filled with a function that opens the new-project dialog, for a button outside the list. */
  openCreateRef?: MutableRefObject<(() => void) | null>;
}

const nameOf = (p: ProjectSummary) => (typeof p.name === 'string' && p.name ? p.name : p.id);

/** The node's projects: open, rename, delete, change the working folder, create. */
export function ProjectList({ client, projects, activeId, onOpen, onChanged, openCreateRef }: ProjectListProps) {
  const labels = useLabels();
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<ProjectSummary | null>(null);
  const [picking, setPicking] = useState<ProjectSummary | null>(null);
  const [movingRoot, setMovingRoot] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!openCreateRef) return;
    openCreateRef.current = () => setCreating(true);
    return () => {
      openCreateRef.current = null;
    };
  }, [openCreateRef]);

  const run = async (id: string, work: () => Promise<unknown>) => {
    setBusyId(id);
    setError(null);
    try {
      await work();
      await onChanged();
    } catch (e) {
      setError(errorLabel(labels, e));
    } finally {
      setBusyId(null);
    }
  };

  const saveName = (p: ProjectSummary) => {
    const text = editing?.text.trim() ?? '';
    setEditing(null);
    if (!text || text === nameOf(p)) return;
    void run(p.id, () => client.renameProject(p.id, text));
  };

  const changeRoot = async (p: ProjectSummary, path: string) => {
    setPicking(null);
    setMovingRoot(true);
    setError(null);
    try {
      await client.updateConfig(p.id, { workspaceRoot: path });
    } catch (e) {
      setError(errorLabel(labels, e));
    } finally {
      setMovingRoot(false);
    }
    // The node may have changed part of it all the same: the list is read again either way.
    await Promise.resolve(onChanged()).catch(() => undefined);
  };

  return (
    <div className="cq-project-list" data-testid="project-list">
      {error && (
        <div className="cq-err-text" role="alert">
          {error}
        </div>
      )}
      {projects.length === 0 ? (
        <div className="cq-project-empty">
          <span className="cq-muted">{labels.emptyProjects}</span>
          <ConsoleButton size="sm" variant="primary" onClick={() => setCreating(true)}>
            <Icon name="plus" size={13} />
            {labels.newProject}
          </ConsoleButton>
        </div>
      ) : (
        <ul className="cq-project-items">
          {projects.map((p) => {
            const current = p.id === activeId;
            const busy = busyId === p.id;
            return (
              <li key={p.id} className={'cq-project-item' + (current ? ' cq-project-current' : '')} data-project-id={p.id}>
                <div className="cq-project-main">
                  <div className="cq-project-title" title={p.id}>
                    <EntityIcon kind="project" size={15} />
                    {editing?.id === p.id ? (
                      <>
                        <input
                          className="cq-project-rename"
                          aria-label={labels.rename}
                          value={editing.text}
                          autoFocus
                          onChange={(e) => setEditing({ id: p.id, text: e.target.value })}
                          onKeyDown={(e) => {
                            if (e.key === 'Enter' && !e.nativeEvent.isComposing) saveName(p);
                            else if (e.key === 'Escape') {
                              e.stopPropagation();
                              setEditing(null);
                            }
                          }}
                        />
                        <ConsoleButton size="sm" variant="primary" disabled={busy} onClick={() => saveName(p)}>
                          {labels.save}
                        </ConsoleButton>
                        <ConsoleButton size="sm" onClick={() => setEditing(null)}>
                          {labels.cancel}
                        </ConsoleButton>
                      </>
                    ) : (
                      <>
                        <span className="cq-project-name-text">{nameOf(p)}</span>
                        {current && <span className="cq-tag">{labels.currentProject}</span>}
                        <button type="button" className="cq-icon-btn" aria-label={labels.rename} title={labels.rename} onClick={() => setEditing({ id: p.id, text: nameOf(p) })}>
                          <Icon name="edit" size={13} />
                        </button>
                      </>
                    )}
                  </div>
                  <div className="cq-project-root cq-muted">
                    {p.workspaceRoot ? (
                      <>
                        <span className="cq-project-path" title={p.workspaceRoot}>
                          {labels.workspaceRoot}: {p.workspaceRoot}
                        </span>
                        <button type="button" className="cq-link-btn" disabled={movingRoot} title={labels.workspaceChangeHint} onClick={() => setPicking(p)}>
                          {labels.workspaceChange}
                        </button>
                      </>
                    ) : (
                      <button type="button" className="cq-link-btn" disabled={movingRoot} onClick={() => setPicking(p)}>
                        {labels.addWorkspace}
                      </button>
                    )}
                  </div>
                  <div className="cq-muted cq-project-count">
                    {p.sessionCount ?? 0} {labels.sessions}
                  </div>
                </div>
                <div className="cq-project-actions">
                  <ConsoleButton size="sm" variant={current ? 'primary' : 'default'} className="cq-project-open" onClick={() => onOpen(p.id)}>
                    {labels.openProject}
                  </ConsoleButton>
                  <ConsoleButton size="sm" variant="ghost" className="cq-project-delete" disabled={busy} aria-label={labels.delete} title={labels.delete} onClick={() => setDeleting(p)}>
                    <Icon name="trash" size={13} />
                  </ConsoleButton>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {creating && (
        <CreateProjectDialog
          client={client}
          onClose={() => setCreating(false)}
          onCreated={(id) => {
            setCreating(false);
            onOpen(id);
            void Promise.resolve(onChanged()).catch(() => undefined);
          }}
        />
      )}
      {deleting && (
        <ConfirmDialog
          title={labels.deleteProject}
          message={formatLabel(labels.deleteProjectConfirm, { name: nameOf(deleting), n: deleting.sessionCount ?? 0 }, labels.lang)}
          confirmText={labels.delete}
          danger
          icon="trash"
          onConfirm={() => {
            const p = deleting;
            setDeleting(null);
            void run(p.id, () => client.deleteProject(p.id));
          }}
          onClose={() => setDeleting(null)}
        />
      )}
      {picking && (
        <DirectoryPicker
          client={client}
          title={labels.workspacePickTitle}
          initialPath={picking.workspaceRoot ?? ''}
          onClose={() => setPicking(null)}
          onSelect={(path) => void changeRoot(picking, path)}
        />
      )}
    </div>
  );
}
