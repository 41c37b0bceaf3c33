// A remote device's gateway is the Hub's to name, and it may live on a host the page's content policy does
// not admit yet: the desktop fixes that policy for the life of a page. So, in the desktop, before a gateway
// socket opens the desktop is told the gateway (admit_hub_gateway). It admits the gateway from the page's
// next load on and says whether this page must load again to reach it; the page then reloads (once per
// gateway in a tab's life, so a desktop that cannot admit it never makes it loop) and the socket is not
// opened. Any other answer, or none (an older desktop), opens the socket: the engine's policy decides.

import type { SocketAdapter, SocketCloseInfo, SocketFactory } from '../gateway/socket';
import { CodedError } from '../codedError';
import { invokeHard } from './bridge';

/** Session storage: the gateways this tab has reloaded for once. */
export const GATEWAY_RELOAD_KEY = 'vyagent.gatewayReload:';

export interface AdmissionDeps {
  invoke?: (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
  reload?: () => void;
  storage?: Storage | null;
}

function sessionStore(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.sessionStorage;
  } catch {
    return null;
  }
}

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return url;
  }
}

/** Whether the socket to `url`, a gateway the Hub `hub` named, may open now (false: the page reloads). */
export async function admitGateway(url: string, hub: string, deps: AdmissionDeps = {}): Promise<boolean> {
  const invoke = deps.invoke ?? ((cmd, args) => invokeHard(cmd, args));
  let reload: unknown;
  try {
    reload = await invoke('admit_hub_gateway', { hub, url });
  } catch (err) {
    console.warn('[gateway] 网关未能登记:', err);
    return true;
  }
  if (reload !== true) return true;
  const storage = deps.storage === undefined ? sessionStore() : deps.storage;
  const key = GATEWAY_RELOAD_KEY + originOf(url);
  try {
    if (!storage || storage.getItem(key)) {
      console.warn('[gateway] 页面重新加载后仍未放行网关: ' + url);
      return true;
    }
    storage.setItem(key, '1');
  } catch {
    return true;
  }
  (deps.reload ?? (() => window.location.reload()))();
  return false;
}

/**
 * A socket to the gateway `url` that opens (through `open`) once the desktop has admitted it; handlers
 * registered before then are handed on. Closed before that, it never opens.
 */
export function admittedSocket(url: string, hub: string, open: SocketFactory, deps: AdmissionDeps = {}): SocketAdapter {
  let inner: SocketAdapter | null = null;
  let closed = false;
  const pending: Array<(s: SocketAdapter) => void> = [];
  const errorHandlers: Array<(e: unknown) => void> = [];
  const closeHandlers: Array<(info: SocketCloseInfo) => void> = [];
  const on = (attach: (s: SocketAdapter) => void) => (inner ? attach(inner) : pending.push(attach));

  void admitGateway(url, hub, deps).then((now) => {
    if (!now || closed) return;
    try {
      inner = open(url);
    } catch (e) {
      for (const h of errorHandlers) h(e);
      for (const h of closeHandlers) h({ code: 1006, reason: e instanceof Error ? e.message : String(e) });
      return;
    }
    for (const attach of pending.splice(0)) attach(inner);
  });

  return {
    send: (bytes) => {
      if (!inner) throw new CodedError('gateway_not_ready', '网关连接尚未建立');
      inner.send(bytes);
    },
    close: () => {
      closed = true;
      inner?.close();
    },
    onOpen: (h) => on((s) => s.onOpen(h)),
    onMessage: (h) => on((s) => s.onMessage(h)),
    onClose: (h) => {
      closeHandlers.push(h);
      on((s) => s.onClose(h));
    },
    onError: (h) => {
      errorHandlers.push(h);
      on((s) => s.onError(h));
    },
  };
}
