// The pinned chats of the current project, stored per node and project and read again on a project change.

import { useEffect, useState } from 'react';
import { parsePinned, togglePinned } from './marks';
import { consoleKeys, readJson, writeJson } from './storageKeys';

export function usePinnedChats(node: string, projectId: string | null) {
  const pinnedKey = projectId ? consoleKeys.pinned(node, projectId) : null;
  const [pins, setPins] = useState<{ key: string | null; ids: string[] }>(() => ({ key: pinnedKey, ids: pinnedKey ? parsePinned(readJson(pinnedKey)) : [] }));
  const pinned = pins.key === pinnedKey ? pins.ids : pinnedKey ? parsePinned(readJson(pinnedKey)) : [];
  useEffect(() => {
    if (pins.key !== pinnedKey) setPins({ key: pinnedKey, ids: pinnedKey ? parsePinned(readJson(pinnedKey)) : [] });
  }, [pins.key, pinnedKey]);
  const togglePin = (sessionId: string) => {
    if (!pinnedKey) return;
    const ids = togglePinned(pinned, sessionId);
    setPins({ key: pinnedKey, ids });
    writeJson(pinnedKey, ids);
  };

  return { pinned, togglePin };
}
