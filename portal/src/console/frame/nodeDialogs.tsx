// The node-level dialogs a console asks for: the first-run model setup, the project manager ("/projects",
// the project bar) and the new-project dialog of a node without any project. (A chat's settings requests
// open the node information dialog on its settings tab.) The frame holds one hook and renders its node.

import { useState, type ReactNode } from 'react';
import { useLabels } from '../../ui/labels';
import { Dialog } from '../../ui/widgets/Modal';
import type { NodeClient } from '../../lib/node';
import type { ProjectSummary } from '../../tools/projects';
import { lazyPart } from '../../ui/common/lazyPart';
import type { NodeProject } from './useNodeProjects';
import './nodeDialogs.css';

// Opened on request (or on a node's first run), never part of the console's first screen: their code comes
// when they first open.
const NodeSettingsDialog = lazyPart(() => import('../../tools/nodeSettings').then((m) => m.NodeSettingsDialog));
const ProjectManagerDialog = lazyPart(() => import('../../tools/projects').then((m) => m.ProjectManagerDialog));
const CreateProjectDialog = lazyPart(() => import('../../tools/projects').then((m) => m.CreateProjectDialog));

export type NodeDialogRequest =
  | { kind: 'guided-llm' }
  | { kind: 'projects' }
  | { kind: 'create-project' };

export interface NodeDialogsHost {
  client: NodeClient;
  nodeName: string;
  projects: readonly NodeProject[];
  projectId: string | null;
  onOpenProject(projectId: string): void;
  /** Reads the node's projects again (a project was made, renamed, deleted or moved). */
  onProjectsChanged?(): unknown;
  /** Opens the hosted-model top-up; `close` closes the balance dialog once it went through. */
  onOpenTopup?(amount: number | null, close: () => void): void;
}

export interface NodeDialogs {
  /** The first-run model setup: the model section alone, with the guided provider form. */
  openGuidedLlmSettings(): void;
  openProjects(): void;
  openCreateProject(): void;
  /** The open dialog, to be rendered by the frame. */
  node: ReactNode;
}

const summaryOf = (p: NodeProject): ProjectSummary => ({
  id: p.id,
  ...(typeof p.name === 'string' ? { name: p.name } : {}),
  ...(typeof p.workspaceRoot === 'string' && p.workspaceRoot ? { workspaceRoot: p.workspaceRoot } : {}),
  ...(typeof p.sessionCount === 'number' ? { sessionCount: p.sessionCount } : {}),
});

export function useNodeDialogs(host: NodeDialogsHost): NodeDialogs {
  const labels = useLabels();
  const [open, setOpen] = useState<NodeDialogRequest | null>(null);
  const close = () => setOpen(null);
  const openProject = (id: string) => {
    close();
    if (id !== host.projectId) host.onOpenProject(id);
  };
  const changed = () => host.onProjectsChanged?.();

  let node: ReactNode = null;
  if (open?.kind === 'guided-llm') {
    node = (
      <Dialog title={`${labels.settings} · ${labels.nsLlm}`} icon="settings" className="cq-node-settings-dialog" onClose={close}>
        <NodeSettingsDialog client={host.client} projectId={host.projectId} sections={['llm']} hideNav providerForm="guide" onOpenTopup={host.onOpenTopup} />
      </Dialog>
    );
  } else if (open?.kind === 'projects') {
    node = (
      <ProjectManagerDialog
        client={host.client}
        projects={host.projects.map(summaryOf)}
        activeId={host.projectId}
        onOpen={openProject}
        onChanged={changed}
        onClose={close}
      />
    );
  } else if (open?.kind === 'create-project') {
    node = (
      <CreateProjectDialog
        client={host.client}
        onClose={close}
        onCreated={(id) => {
          close();
          host.onOpenProject(id);
          changed();
        }}
      />
    );
  }
  return {
    openGuidedLlmSettings: () => setOpen({ kind: 'guided-llm' }),
    openProjects: () => setOpen({ kind: 'projects' }),
    openCreateProject: () => setOpen({ kind: 'create-project' }),
    node,
  };
}
