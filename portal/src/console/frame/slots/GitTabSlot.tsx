import { CommitView, GitDiffView } from '../../../tools/git';
import type { TabSlotProps } from './slotProps';

/** A diff or commit tab of the git panel. */
export function GitTabSlot({ client, projectId, tab, maximized, onToggleMaximize }: TabSlotProps) {
  return tab.kind === 'commit' ? (
    <CommitView client={client} projectId={projectId} hash={tab.ref} repoPath={tab.repo ?? ''} maximized={maximized} onToggleMaximize={onToggleMaximize} />
  ) : (
    <GitDiffView client={client} projectId={projectId} path={tab.ref} repoPath={tab.repo ?? ''} maximized={maximized} onToggleMaximize={onToggleMaximize} />
  );
}
