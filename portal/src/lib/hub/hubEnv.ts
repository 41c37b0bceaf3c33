import { setHubUrlRewriter } from './request';

// The Hub client's only contact with the desktop environment. The desktop bridge owns these facts; until
// it exports them, they are read here from the window globals the desktop's start-up script sets, each
// at the time of the call.

/** The public Hub that a desktop signs in to by default. */
export const PUBLIC_HUB_URL = 'https://hub.vyagent.example';

function windowGlobal(name: string): unknown {
  return typeof window === 'undefined' ? undefined : (window as unknown as Record<string, unknown>)[name];
}

const nonEmptyText = (v: unknown): v is string => typeof v === 'string' && v !== '';

function inDesktop(): boolean {
  if (windowGlobal('__VY_MODE__') === 'desktop') return true;
  const shell = windowGlobal('__VY_SHELL__') as { invoke?: unknown } | undefined;
  return !!shell && typeof shell.invoke === 'function';
}

/** In the desktop: the local node's base URL (Hub calls go through its "/hub-proxy/"), else null. */
export function desktopHubProxyBase(): string | null {
  if (!inDesktop()) return null;
  const http = windowGlobal('__VY_HTTP__');
  const hasKey = nonEmptyText(windowGlobal('__VY_ADMIN_KEY__')) || nonEmptyText(windowGlobal('__VY_API_KEY__'));
  if (!nonEmptyText(http) || !hasKey) return null;
  return http.replace(/\/$/, '');
}

/** A Hub of the user's own that the desktop was started with (VYAGENT_HUB_URL), or null. */
export function ownHubUrl(): string | null {
  const url = windowGlobal('__VY_HUB_URL__');
  return nonEmptyText(url) && /^https?:\/\/[^\s/]+/i.test(url) ? url.replace(/\/+$/, '') : null;
}

/**
 * In the desktop the Hub it was started with, else the public Hub; in a browser the Hub serves the page,
 * so its own origin.
 */
export function defaultHubUrl(): string {
  if (inDesktop()) return ownHubUrl() ?? PUBLIC_HUB_URL;
  return typeof window === 'undefined' ? '' : window.location.origin;
}

/** Base64url of the UTF-8 bytes of `text`, without padding. */
export function base64Url(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/**
 * The rewrite that sends a Hub base URL through the local node at `localBase`: absolute http(s) bases
 * that do not already point at the local node become localBase + "/hub-proxy/" + base64Url(base).
 */
export function hubProxyRewrite(localBase: string): (url: string) => string {
  const local = localBase.replace(/\/$/, '');
  return (url) => {
    const u = url.replace(/\/$/, '');
    if (!/^https?:\/\//i.test(u) || u === local || u.startsWith(local + '/')) return u;
    return local + '/hub-proxy/' + base64Url(u);
  };
}

/**
 * In the desktop, routes every Hub request, event stream and export link through the local node.
 * Called once at start-up; answers whether a route was installed.
 */
export function installDesktopHubProxy(): boolean {
  const local = desktopHubProxyBase();
  if (local) setHubUrlRewriter(hubProxyRewrite(local));
  return local !== null;
}
