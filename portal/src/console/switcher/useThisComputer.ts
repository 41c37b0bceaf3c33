// This computer's own node, for the lists that offer it beside the Hub's devices (the quick switcher on a
// remote device's page): a client for it and the name it goes by.

import { useMemo } from 'react';
import { startedLocalNode } from '../../lib/desktop';
import { createNodeClient, type NodeClient } from '../../lib/node';

export interface ThisComputer {
  client: NodeClient;
  label: string;
}

/** The desktop's local node when it has one that started, else null (a browser, or a failed start). */
export function useThisComputer(label: string): ThisComputer | null {
  const options = startedLocalNode();
  const endpoint = options?.descriptor.endpoint;
  const key = options?.apiKey;
  return useMemo(
    () => (options ? { client: createNodeClient(options), label } : null),
    // One client per node address and key; the options object is built anew at every call.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [endpoint, key, label],
  );
}
