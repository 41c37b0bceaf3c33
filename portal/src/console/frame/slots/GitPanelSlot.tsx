import { useCallback } from 'react';
import { GitPanel } from '../../../tools/git';
import { makeTab } from '../tabs';
import type { FrameSlotProps } from './slotProps';

/** The side panel of the rail's "git" button: a file opens its diff tab, a commit its commit tab. */
export function GitPanelSlot({ client, projectId, openTab, activeTabId }: FrameSlotProps) {
  const onOpenDiff = useCallback((path: string, repo: string) => openTab(makeTab('diff', path, repo ? { repo } : {})), [openTab]);
  const onOpenCommit = useCallback((hash: string, repo: string) => openTab(makeTab('commit', hash, repo ? { repo } : {})), [openTab]);
  const activePath = activeTabId?.startsWith('d:') ? activeTabId.slice(2) : null;
  return <GitPanel client={client} projectId={projectId} activePath={activePath} onOpenDiff={onOpenDiff} onOpenCommit={onOpenCommit} />;
}
