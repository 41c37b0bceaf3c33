// Finding the local node when the page has none, or the desktop said it could not start one: the desktop
// is asked for it (get_local_node; with `start`, it tries once more to start it), and an answer with an
// address becomes the window globals every part of the app reads the node from.

import { errorMessageOf } from '../../i18n/errorText';
import { getLocalNode, installHubProxy, invokeHard, isDesktopShell, localNodeStartError, type NodeServiceInfo } from '../../lib/desktop';
import type { NodeClientOptions } from '../../lib/node';

/** Said on the window when the local node became known after the page loaded. */
export const LOCAL_NODE_EVENT = 'vyagent:local-node';

export type LocalNodeStart = { node: NodeClientOptions } | { node: null; reason: string | null };

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return url;
  }
}

/**
 * The node the page knows, else the one the desktop reports; without one, the desktop's reason (if any).
 * `start: false` only asks (the desktop tried at start-up and said why it failed); `start: true` lets the
 * desktop try to start the node again, which can take as long as a start does.
 */
export async function findLocalNode(options: { start?: boolean; reload?: () => void } = {}): Promise<LocalNodeStart> {
  const known = localNodeStartError() === null ? getLocalNode() : null;
  if (known) return { node: known };
  if (!isDesktopShell()) return { node: null, reason: localNodeStartError() };
  let answer: unknown;
  try {
    answer = await invokeHard('get_local_node', { start: options.start ?? true });
  } catch (err) {
    return { node: null, reason: errorMessageOf(err) || null };
  }
  const info = (answer && typeof answer === 'object' ? answer : {}) as Partial<NodeServiceInfo> & { error?: unknown };
  if (text(info.error)) return { node: null, reason: text(info.error) };
  if (!text(info.http)) return { node: null, reason: null };
  // The page's content policy admits the node it was loaded with, and no other: a node that came up at
  // another address is reached by loading the page again, which the desktop then gives the new node.
  const loadedWith = text((window as unknown as Record<string, unknown>).__VY_HTTP__);
  if (loadedWith && originOf(text(info.http)) !== originOf(loadedWith)) {
    (options.reload ?? (() => window.location.reload()))();
    return new Promise<LocalNodeStart>(() => {});
  }
  Object.assign(window, { __VY_HTTP__: text(info.http), __VY_ADMIN_KEY__: text(info.adminKey), __VY_API_KEY__: text(info.tenantKey) });
  delete (window as unknown as Record<string, unknown>).__VY_NODE_ERROR__;
  const node = getLocalNode();
  if (!node) return { node: null, reason: null };
  // Hub requests go through the node, as they would had it been known at start-up.
  installHubProxy();
  window.dispatchEvent(new Event(LOCAL_NODE_EVENT));
  return { node };
}
