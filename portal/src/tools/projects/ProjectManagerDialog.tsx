import { useRef } from 'react';
import type { NodeClient } from '../../lib/node';
import { useLabels } from '../../ui/labels';
import { ConsoleButton } from '../../ui/widgets/Button';
import { Icon } from '../../ui/widgets/Icon';
import { Dialog } from '../../ui/widgets/Modal';
import { ProjectList, type ProjectSummary } from './ProjectList';

export interface ProjectManagerDialogProps {
  client: NodeClient;
  projects: readonly ProjectSummary[];
  activeId?: string | null;
  onOpen: (projectId: string) => void;
  onChanged: () => unknown;
  onClose: () => void;
}

/** The node's projects in a large dialog, with a new-project button in its header. */
export function ProjectManagerDialog({ client, projects, activeId, onOpen, onChanged, onClose }: ProjectManagerDialogProps) {
  const labels = useLabels();
  const openCreate = useRef<(() => void) | null>(null);
  return (
    <Dialog
      title={labels.manageProjects}
      icon="folder"
      className="cq-project-manager"
      onClose={onClose}
      extra={
        <ConsoleButton size="sm" variant="primary" className="cq-new-project" onClick={() => openCreate.current?.()}>
          <Icon name="plus" size={13} />
          {labels.newProject}
        </ConsoleButton>
      }
    >
      <ProjectList client={client} projects={projects} activeId={activeId} onOpen={onOpen} onChanged={onChanged} openCreateRef={openCreate} />
    </Dialog>
  );
}
