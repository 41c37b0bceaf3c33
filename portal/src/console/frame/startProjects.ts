// The project list of this desktop's own node, asked for as the app starts, while the console's code is still
// arriving. The console's first draw then starts from the list, instead of drawing, asking and drawing again:
// in the desktop's web engine each of those draws costs tens of milliseconds before the composer shows.

import { startedLocalNode } from '../../lib/desktop';
import { createNodeClient, type NodeClient } from '../../lib/node';

/** The answer stands in only for the console's own first request: one older than this is asked for again. */
export const START_PROJECTS_FRESH_MS = 10_000;

export interface StartProjects {
  /** The node's answer, as `listProjects` gives it. */
  answer: Promise<unknown[]>;
  /** The same answer once it has come; null before, and after a failure. */
  settled: unknown[] | null;
}

interface Asked extends StartProjects {
  endpoint: string;
  nodeId: string;
  at: number;
}

let unclaimed: Asked | null = null;
// The console that claimed the answer keeps it through React's repeated first renders and effects.
const claimed = new WeakMap<NodeClient, Asked>();

/** Asks this desktop's own node for its projects, when the desktop started one. */
export function prefetchStartProjects(): void {
  const options = startedLocalNode();
  if (!options) return;
  const asked: Asked = {
    endpoint: options.descriptor.endpoint,
    nodeId: options.descriptor.id,
    at: Date.now(),
    answer: createNodeClient(options).listProjects<unknown>(),
    settled: null,
  };
  // A failure is the console's to meet: it then asks the node itself.
  asked.answer.then(
    (list) => {
      asked.settled = list;
    },
    () => undefined,
  );
  unclaimed = asked;
}

/**
 * The start-up answer for `client`'s node: the first console of that node takes it, and keeps it while it is
 * fresh. Null for any other node or console, and once it is stale.
 */
export function startProjectsFor(client: NodeClient): StartProjects | null {
  let asked = claimed.get(client);
  if (!asked && unclaimed && unclaimed.endpoint === client.descriptor.endpoint && unclaimed.nodeId === client.descriptor.id) {
    asked = unclaimed;
    unclaimed = null;
    claimed.set(client, asked);
  }
  return asked && Date.now() - asked.at <= START_PROJECTS_FRESH_MS ? asked : null;
}
