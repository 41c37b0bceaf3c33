import { useCallback, useMemo } from 'react';
import { parseConsoleNav, routeSegments, useRoute } from '../../../context/router';
import { FileTree } from '../../../tools/files';
import { makeTab } from '../tabs';
import type { FrameSlotProps } from './slotProps';

const PANELS = new Set(['sessions', 'files', 'git', 'terminal']);

function decoded(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** The file of the route's tab for `projectId` ("…/<panel>/p/<project>/f/<path>"), or null. */
export function routeFile(route: string, projectId: string): string | null {
  const segments = routeSegments(route);
  for (let i = 1; i + 1 < segments.length; i++) {
    if (segments[i] !== 'p' || !PANELS.has(segments[i - 1]!) || decoded(segments[i + 1]!) !== projectId) continue;
    const tab = parseConsoleNav(segments.slice(i - 1))?.tabId;
    return tab?.startsWith('f:') ? tab.slice(2) : null;
  }
  return null;
}

/** The side panel of the rail's "files" button: the project's file tree; a file opens in a tab. */
export function FilesPanelSlot(props: FrameSlotProps) {
  const { client, projectId, openTab, renameTabs } = props;
  const route = useRoute();
  const open = useMemo(() => routeFile(route, projectId), [route, projectId]);

  const onOpenFile = useCallback(
    (path: string, line?: number) => openTab(makeTab('file', path, line !== undefined ? { line } : {})),
    [openTab],
  );
  // Every open tab of a renamed or moved entry, or of a file below it, follows it.
  return <FileTree client={client} projectId={projectId} selectedPath={open} onOpenFile={onOpenFile} onRenamed={renameTabs} />;
}
