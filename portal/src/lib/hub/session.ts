import { defaultHubUrl } from './hubEnv';

// The stored sign-in and the current Hub address, shared by every page of this window and followed
// across windows through storage events.

export interface HubSession {
  baseUrl: string;
  token: string;
  account?: string;
}

export const HUB_SESSION_KEY = 'vyagent.portal.account';
export const LEGACY_TOKEN_KEY = 'vyagent.portal.token';
export const HUB_SESSION_EVENT = 'vyagent:portal-account';

const trimSlash = (url: string) => url.replace(/\/$/, '');

function storage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

function storageGet(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// Storage can refuse (quota, privacy mode); the session then lives only as long as the page.
function storageSet(key: string, value: string | null): void {
  try {
    const s = storage();
    if (value === null) s?.removeItem(key);
    else s?.setItem(key, value);
  } catch {
    /* deliberately ignored, see above */
  }
}

function announce(): void {
  try {
    window.dispatchEvent(new Event(HUB_SESSION_EVENT));
  } catch {
    /* no window: nobody to tell */
  }
}

export function readHubSession(): HubSession | null {
  const raw = storageGet(HUB_SESSION_KEY);
  if (!raw) return null;
  try {
    const v = JSON.parse(raw) as Record<string, unknown> | null;
    if (!v || typeof v !== 'object') return null;
    const baseUrl = v.baseUrl == null ? '' : trimSlash(String(v.baseUrl));
    const token = v.token == null ? '' : String(v.token);
    if (!baseUrl || !token) return null;
    const session: HubSession = { baseUrl, token };
    if (v.account != null) session.account = String(v.account);
    return session;
  } catch {
    return null;
  }
}

export function writeHubSession(session: HubSession | null): void {
  if (session) {
    const stored: HubSession = { baseUrl: trimSlash(session.baseUrl), token: session.token };
    if (session.account !== undefined) stored.account = session.account;
    storageSet(HUB_SESSION_KEY, JSON.stringify(stored));
  } else {
    storageSet(HUB_SESSION_KEY, null);
  }
  announce();
}

export function clearHubSession(): void {
  writeHubSession(null);
}

export function onHubSessionEvent(handler: () => void): () => void {
  window.addEventListener(HUB_SESSION_EVENT, handler);
  return () => window.removeEventListener(HUB_SESSION_EVENT, handler);
}

/** The stored session, else a bare token left by earlier versions on the default Hub, else null. */
export function getHubSessionInfo(): HubSession | null {
  const session = readHubSession();
  if (session) return session;
  const legacy = storageGet(LEGACY_TOKEN_KEY);
  return legacy ? { baseUrl: defaultHubUrl(), token: legacy } : null;
}

export function getHubToken(): string | null {
  return getHubSessionInfo()?.token ?? null;
}

/** The current Hub base URL: a live binding, so importers always read the latest value. */
export let hubBaseUrl: string = readHubSession()?.baseUrl ?? defaultHubUrl();

export function getHubBaseUrl(): string {
  return hubBaseUrl;
}

export function setHubBaseUrl(url: string): void {
  hubBaseUrl = trimSlash(url.trim());
}

export function saveHubSession(baseUrl: string, token: string, account?: string): void {
  setHubBaseUrl(baseUrl);
  // The legacy key goes first, so listeners of the announcement already see the final state.
  storageSet(LEGACY_TOKEN_KEY, null);
  writeHubSession({ baseUrl: hubBaseUrl, token, account });
}

export function setHubToken(token: string | null): void {
  if (token) {
    saveHubSession(hubBaseUrl, token, readHubSession()?.account);
    return;
  }
  storageSet(LEGACY_TOKEN_KEY, null);
  hubBaseUrl = trimSlash(defaultHubUrl());
  writeHubSession(null);
}

/** Follows sign-in changes of this page and of other pages of the same origin. */
export function onHubSessionChanged(handler: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === HUB_SESSION_KEY || e.key === null) handler();
  };
  window.addEventListener(HUB_SESSION_EVENT, handler);
  window.addEventListener('storage', onStorage);
  return () => {
    window.removeEventListener(HUB_SESSION_EVENT, handler);
    window.removeEventListener('storage', onStorage);
  };
}
