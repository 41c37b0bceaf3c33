// Erasing this computer's local-node data and every browser setting of the application, then reloading
// against the freshly started node.

import { resetNodeData, type NodeServiceInfo } from '../../lib/desktop';
import { CodedError } from '../../lib/codedError';

/** Removes every local-storage key of the application ("vyagent." …); other keys stay. */
export function eraseAppStorage(storage: Storage = localStorage): void {
  const keys: string[] = [];
  try {
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key !== null && key.startsWith('vyagent.')) keys.push(key);
    }
  } catch {
    return;
  }
  // Collected first: removing while walking the indexes would skip keys.
  for (const key of keys) {
    try {
      storage.removeItem(key);
    } catch {
      // A key that cannot be removed stays; the rest go.
    }
  }
}

/** The window globals through which the app finds its local node, pointed at the new one. */
export function applyNodeService(info: NodeServiceInfo, win: Window = window): void {
  Object.assign(win as unknown as Record<string, unknown>, {
    __VY_HTTP__: info.http,
    __VY_ADMIN_KEY__: info.adminKey,
    __VY_API_KEY__: info.tenantKey,
    __VY_MODE__: 'desktop',
  });
}

/** The folder of a path: everything up to and including its last "/"; "/" when that is empty. */
export function folderOf(pathname: string): string {
  return pathname.slice(0, pathname.lastIndexOf('/') + 1) || '/';
}

export interface ResetDeps {
  reset?: () => Promise<NodeServiceInfo>;
  location?: Pick<Location, 'pathname' | 'replace'>;
  storage?: Storage;
  win?: Window;
}

/** Resets the node; only after it succeeded is anything in this page erased. A failure rejects untouched. */
export async function resetLocalData(deps: ResetDeps = {}): Promise<void> {
  const info = await (deps.reset ?? resetNodeData)();
  if (!info || typeof info.http !== 'string' || info.http === '') throw new CodedError('node_no_address', 'reset_node_data: the node gave no new address');
  eraseAppStorage(deps.storage ?? localStorage);
  applyNodeService(info, deps.win ?? window);
  const location = deps.location ?? window.location;
  location.replace(folderOf(location.pathname));
}
