// A node client for one remote device, over the Hub's gateway. The gateway admits a client only with a
// terminal credential the Hub issues for a limited time, so the hook asks for a fresh credential and a
// fresh client a few minutes before the current one runs out, and hands the new client over before the old
// one is closed: the console never sees a gap during a scheduled renewal.

import { useEffect, useState } from 'react';
import { issueTerminalCredential } from '../../lib/hub/fleetApi';
import type { SocketFactory } from '../../lib/gateway/socket';
import { createNodeClient, type NodeClient, type NodeClientOptions } from '../../lib/node';
import type { GatewayCreds } from '../../lib/node/types';
// Importing the gateway transport lets `createNodeClient` build "gateway" descriptors.
import '../../lib/node/gateway';

/** Renew this long before the credential expires. */
export const CREDENTIAL_REFRESH_LEAD_MS = 300_000;
/** Wait after a failed renewal, and the least wait before any scheduled build. */
export const CREDENTIAL_RETRY_MS = 60_000;

export interface RemoteNodeInputs {
  baseUrl: string;
  /** The signed-in account's Hub token; empty means signed out. */
  token: string;
  fleetId: string;
  nodeId: string;
  label: string;
  /** The client kind told to the Hub; "web" when absent. */
  client?: string;
  socketFactory?: SocketFactory;
}

/** The node-client options of a gateway credential, with the credential's expiry kept beside them. */
export type GatewayClientOptions = NodeClientOptions & { gateway: GatewayCreds & { expires: number } };

export async function buildGatewayClientOptions(inputs: RemoteNodeInputs): Promise<GatewayClientOptions> {
  const { baseUrl, token, fleetId, nodeId, label, client, socketFactory } = inputs;
  const cred = await issueTerminalCredential(baseUrl, token, fleetId, nodeId, client || 'web');
  return {
    descriptor: { id: nodeId, label: label || nodeId, mode: 'gateway', endpoint: cred.url, managed: false, admin: false },
    gateway: {
      url: cred.url,
      auth: cred.auth,
      scope: cred.scope,
      expires: cred.expires,
      nodeId,
      ...(socketFactory ? { socketFactory } : {}),
    },
  };
}

const dispose = (client: NodeClient | null) => (client as { dispose?: () => void } | null)?.dispose?.();

/** When the next build is due after a credential expiring at `expires`; null when it never is. */
export function renewalDelay(expires: unknown, now: number): number | null {
  if (typeof expires !== 'number' || !Number.isFinite(expires) || expires === 0) return null;
  return Math.max(CREDENTIAL_RETRY_MS, expires - now - CREDENTIAL_REFRESH_LEAD_MS);
}

export function useRemoteNodeClient(inputs: RemoteNodeInputs): NodeClient | null {
  const { baseUrl, token, fleetId, nodeId, label, client: kind, socketFactory } = inputs;
  const [client, setClient] = useState<NodeClient | null>(null);

  useEffect(() => {
    if (!token || !nodeId) {
      setClient(null);
      return;
    }
    let stopped = false;
    let current: NodeClient | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;

    const schedule = (ms: number) => {
      if (stopped) return;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void build();
      }, ms);
    };

    const build = async () => {
      let made: NodeClient;
      let expires: unknown;
      try {
        const options = await buildGatewayClientOptions({ baseUrl, token, fleetId, nodeId, label, client: kind, socketFactory });
        if (stopped) return;
        made = createNodeClient(options);
        expires = options.gateway.expires;
      } catch {
        // Neither shown nor passed on: a live client keeps serving and the renewal is tried again; after a
        // failed first build the answer stays null until an input changes.
        if (!stopped && current !== null) schedule(CREDENTIAL_RETRY_MS);
        return;
      }
      if (stopped) {
        dispose(made);
        return;
      }
      const previous = current;
      current = made;
      setClient(made);
      // Only after the new client is handed out, so the page never holds a closed one.
      if (previous !== null && previous !== made) dispose(previous);
      const delay = renewalDelay(expires, Date.now());
      if (delay !== null) schedule(delay);
    };

    void build();
    return () => {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      dispose(current);
      current = null;
      setClient(null);
    };
  }, [baseUrl, token, fleetId, nodeId, label, kind, socketFactory]);

  return client;
}
