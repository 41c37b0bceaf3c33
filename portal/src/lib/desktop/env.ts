// Where the page runs: inside the desktop shell's windows or in an ordinary browser served by the Hub.
// The shell's API object and the window globals its start-up script sets are read at each call, so a page
// that rewrote them (the debug tools after a reset of the node) is seen at once.

import { defaultHubUrl as hubDefault, PUBLIC_HUB_URL as PUBLIC_HUB } from '../hub/hubEnv';
import { setHubUrlRewriter } from '../hub/request';
import type { NodeClientOptions } from '../node/types';

/** The public Hub a desktop signs in to unless the user names another. */
export const PUBLIC_HUB_URL = PUBLIC_HUB;

export const LOCAL_NODE_LABEL = 'VYAgent Local';

type ShellFn = (...args: any[]) => unknown;

/** The parts of the shell's API object the web app uses; each may be missing. */
export interface ShellObject {
  invoke?: ShellFn;
  listen?: ShellFn;
  appVersion?: ShellFn;
  core?: { invoke?: ShellFn };
  event?: { listen?: ShellFn };
  app?: { getVersion?: ShellFn };
}

function windowGlobal(name: string): unknown {
  try {
    return typeof window === 'undefined' ? undefined : (window as unknown as Record<string, unknown>)[name];
  } catch {
    return undefined;
  }
}

const nonEmptyText = (v: unknown): v is string => typeof v === 'string' && v !== '';
const isFn = (v: unknown): v is ShellFn => typeof v === 'function';

export function shellObject(): ShellObject | null {
  const shell = windowGlobal('__VY_SHELL__');
  return shell && typeof shell === 'object' ? (shell as ShellObject) : null;
}

/** The shell's command-invoke function, looked up now; null outside the desktop shell. */
export function shellInvoke(): ((cmd: string, args?: Record<string, unknown>) => Promise<unknown>) | null {
  const shell = shellObject();
  if (!shell) return null;
  if (isFn(shell.invoke)) return (cmd, args) => Promise.resolve(args === undefined ? shell.invoke!(cmd) : shell.invoke!(cmd, args));
  const core = shell.core;
  if (core && isFn(core.invoke)) {
    return (cmd, args) => Promise.resolve(args === undefined ? core.invoke!(cmd) : core.invoke!(cmd, args));
  }
  return null;
}

/** The shell's event-listen function, looked up now. */
export function shellListen(): ShellFn | null {
  const shell = shellObject();
  if (!shell) return null;
  if (isFn(shell.listen)) return (...a) => shell.listen!(...a);
  const event = shell.event;
  return event && isFn(event.listen) ? (...a) => event.listen!(...a) : null;
}

/** The shell's application-version function, looked up now. */
export function shellAppVersion(): ShellFn | null {
  const shell = shellObject();
  if (!shell) return null;
  if (isFn(shell.appVersion)) return () => shell.appVersion!();
  const app = shell.app;
  return app && isFn(app.getVersion) ? () => app.getVersion!() : null;
}

/** The desktop shell's API object is on the window and its command-invoke function is callable. */
export function isDesktopShell(): boolean {
  return shellInvoke() !== null;
}

/** For the update and desktop menus: the same test as `isDesktopShell`. */
export const isDesktopBuild = isDesktopShell;

/** Desktop mode, fixed when the page loads. */
export const isDesktop: boolean = windowGlobal('__VY_MODE__') === 'desktop' || isDesktopShell();

/** The local node from the window globals, built anew at each call; null when its address or key is missing. */
export function getLocalNode(): NodeClientOptions | null {
  const http = windowGlobal('__VY_HTTP__');
  if (!nonEmptyText(http)) return null;
  const adminKey = windowGlobal('__VY_ADMIN_KEY__');
  const tenantKey = windowGlobal('__VY_API_KEY__');
  const admin = nonEmptyText(adminKey);
  const key = admin ? adminKey : nonEmptyText(tenantKey) ? tenantKey : null;
  if (key === null) return null;
  const nodeId = windowGlobal('__VY_NODE_ID__');
  const platform = windowGlobal('__VY_PLATFORM__');
  return {
    apiKey: key,
    descriptor: {
      id: nonEmptyText(nodeId) ? nodeId : 'local',
      label: LOCAL_NODE_LABEL,
      mode: 'http',
      endpoint: http.replace(/\/$/, ''),
      platform: typeof platform === 'string' ? platform : undefined,
      managed: true,
      admin,
    },
  };
}

/** Why the desktop could not start the local node when the page loaded; null when it did. */
export function localNodeStartError(): string | null {
  const reason = windowGlobal('__VY_NODE_ERROR__');
  return nonEmptyText(reason) ? reason : null;
}

export function hasLocalNode(): boolean {
  return getLocalNode() !== null;
}

/** In the desktop, the local node when it started (its address answers someone); else null. */
export function startedLocalNode(): NodeClientOptions | null {
  return isDesktop && localNodeStartError() === null ? getLocalNode() : null;
}

/**
 * In the desktop the Hub it was started with (VYAGENT_HUB_URL), else the public Hub; in a browser the Hub
 * serves the page, so the page's own origin.
 */
export const defaultHubUrl = hubDefault;

/** Base64 of the text's UTF-8 bytes with "-" and "_" for "+" and "/", without "=" padding. */
export function base64Url(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/**
 * The rewrite that sends Hub requests through the local node at `endpoint`: an absolute http(s) base that
 * does not already lie behind the node becomes endpoint + "/hub-proxy/" + base64Url(base).
 */
export function hubProxyRewrite(endpoint: string): (url: string) => string {
  const local = endpoint.replace(/\/$/, '');
  return (url) => {
    const u = url.replace(/\/$/, '');
    if (!/^https?:\/\//i.test(u) || u === local || u.startsWith(local + '/')) return u;
    return local + '/hub-proxy/' + base64Url(u);
  };
}

/** In the desktop every Hub request goes through the local node known when the page loaded. */
export function installHubProxy(): boolean {
  const node = isDesktop ? getLocalNode() : null;
  if (!node) return false;
  setHubUrlRewriter(hubProxyRewrite(node.descriptor.endpoint));
  return true;
}

installHubProxy();
