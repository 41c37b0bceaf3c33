// The node-level dialogs a chat asks for ("/settings", "/projects", the composer's model settings entry).
// Until the node information dialog with its settings and the project manager are built, they open as
// small read-only views: the node's model configurations, and the node's projects to switch to. The calls
// and the dialog state are the lasting part; the bodies give way to the real dialogs.

import { useEffect, useState, type ReactNode } from 'react';
import { useLabels } from '../../ui/labels';
import { providerDisplayName } from '../../ui/common/providerName';
import { Dialog } from '../../ui/widgets/Modal';
import type { NodeClient } from '../../lib/node';
import type { NodeProject } from './useNodeProjects';
import './nodeDialogs.css';

export type NodeDialogRequest = { kind: 'settings'; section?: 'llm' } | { kind: 'projects' };

export interface NodeDialogsHost {
  client: NodeClient;
  nodeName: string;
  projects: readonly NodeProject[];
  projectId: string | null;
  onOpenProject(projectId: string): void;
}

export interface NodeDialogs {
  openSettings(): void;
  openLlmSettings(): void;
  openProjects(): void;
  /** The open dialog, to be rendered by the frame. */
  node: ReactNode;
}

export function useNodeDialogs(host: NodeDialogsHost): NodeDialogs {
  const [open, setOpen] = useState<NodeDialogRequest | null>(null);
  const close = () => setOpen(null);
  let node: ReactNode = null;
  if (open?.kind === 'settings') node = <NodeSettingsView client={host.client} nodeName={host.nodeName} section={open.section} onClose={close} />;
  else if (open?.kind === 'projects') {
    node = (
      <ProjectsView
        projects={host.projects}
        currentId={host.projectId}
        onOpen={(id) => {
          close();
          if (id !== host.projectId) host.onOpenProject(id);
        }}
        onClose={close}
      />
    );
  }
  return {
    openSettings: () => setOpen({ kind: 'settings' }),
    openLlmSettings: () => setOpen({ kind: 'settings', section: 'llm' }),
    openProjects: () => setOpen({ kind: 'projects' }),
    node,
  };
}

interface ProviderRow {
  id: string;
  name?: string;
  type?: string;
  model?: string;
  hasApiKey?: boolean;
}

function NodeSettingsView(props: { client: NodeClient; nodeName: string; section?: 'llm'; onClose(): void }) {
  const labels = useLabels();
  const [providers, setProviders] = useState<ProviderRow[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    Promise.resolve()
      .then(() => props.client.getNodeLlm<{ providers?: ProviderRow[] }>())
      .then((answer) => live && setProviders(Array.isArray(answer?.providers) ? answer.providers : []))
      .catch((e: unknown) => live && setError(e instanceof Error ? e.message : String(e)));
    return () => {
      live = false;
    };
  }, [props.client]);
  return (
    <Dialog title={props.section === 'llm' ? labels.llmConfig : `${props.nodeName} · ${labels.settings}`} icon="settings" className="cq-node-settings-dialog" onClose={props.onClose}>
      <h3 className="cq-node-dialog-head">{labels.llmConfig}</h3>
      {error !== null ? (
        <div className="cq-err-text" role="alert">
          {error}
        </div>
      ) : providers === null ? (
        <div className="cq-muted">…</div>
      ) : (
        <ul className="cq-node-dialog-list">
          {providers.map((p) => (
            <li key={p.id} data-provider={p.id}>
              <span>{providerDisplayName(p, labels.builtinModelName) || p.id}</span>
              <span className="cq-muted">{p.model || '—'}</span>
              {!p.hasApiKey && <span className="cq-muted">({labels.noApiKey})</span>}
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}

function ProjectsView(props: { projects: readonly NodeProject[]; currentId: string | null; onOpen(id: string): void; onClose(): void }) {
  const labels = useLabels();
  return (
    <Dialog title={labels.manageProjects} icon="folder" className="cq-projects-dialog" onClose={props.onClose}>
      <ul className="cq-node-dialog-list">
        {props.projects.map((p) => (
          <li key={p.id}>
            <button type="button" className="cq-link-btn" data-project-id={p.id} onClick={() => props.onOpen(p.id)}>
              {typeof p.name === 'string' && p.name ? p.name : p.id}
            </button>
            <span className="cq-muted">{p.id}</span>
            {p.id === props.currentId && <span className="cq-tag">{labels.currentTag}</span>}
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
