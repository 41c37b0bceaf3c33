// Asks the node whether any model provider has an API key; without one the chat shows its model guide.

import { useEffect } from 'react';
import type { NodeClient } from '../../lib/node';

/** Whether a node's LLM answer has a provider with a key; null when the answer says nothing about it. */
export function anyProviderHasKey(answer: unknown): boolean | null {
  const providers = answer && typeof answer === 'object' ? (answer as { providers?: unknown }).providers : undefined;
  if (!Array.isArray(providers)) return null;
  return providers.some((p) => p && typeof p === 'object' && (p as { hasApiKey?: unknown }).hasApiKey === true);
}

export function useModelCheck(client: NodeClient | null, checkKey: unknown, setMissing: (missing: boolean) => void): void {
  useEffect(() => {
    if (!client) return;
    let live = true;
    client.getNodeLlm().then(
      (answer) => {
        const has = anyProviderHasKey(answer);
        if (live && has !== null) setMissing(!has);
      },
      () => {
        // Unknown: the guide appears when a call fails for want of a key.
      },
    );
    return () => {
      live = false;
    };
  }, [client, checkKey, setMissing]);
}
