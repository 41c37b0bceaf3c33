import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  getHubBaseUrl,
  getHubSessionInfo,
  getHubToken,
  HUB_SESSION_EVENT,
  HUB_SESSION_KEY,
  hubBaseUrl,
  LEGACY_TOKEN_KEY,
  onHubSessionChanged,
  readHubSession,
  saveHubSession,
  setHubBaseUrl,
  setHubToken,
  writeHubSession,
} from './session';

const origin = window.location.origin;

beforeEach(() => {
  localStorage.clear();
  setHubBaseUrl(origin);
});
afterEach(() => vi.restoreAllMocks());

describe('reading the stored session', () => {
  it.each([
    ['a whole session, losing one trailing slash', { baseUrl: 'https://hub.test/', token: 't', account: 'a@b.c' }, { baseUrl: 'https://hub.test', token: 't', account: 'a@b.c' }],
    ['members taken as text', { baseUrl: 'https://hub.test', token: 42, account: 13900000001 }, { baseUrl: 'https://hub.test', token: '42', account: '13900000001' }],
    ['no token', { baseUrl: 'https://hub.test', token: '' }, null],
    ['no base', { token: 't' }, null],
  ])('%s', (_name, stored, want) => {
    localStorage.setItem(HUB_SESSION_KEY, JSON.stringify(stored));
    expect(readHubSession()).toEqual(want);
  });

  it('answers null for broken JSON', () => {
    localStorage.setItem(HUB_SESSION_KEY, '{"baseUrl":');
    expect(readHubSession()).toBeNull();
  });
});

describe('the legacy token', () => {
  it('reads as a session on the default Hub, and is removed by the next save', () => {
    localStorage.setItem(LEGACY_TOKEN_KEY, 'old');
    expect(getHubSessionInfo()).toEqual({ baseUrl: origin, token: 'old' });
    expect(getHubToken()).toBe('old');
    saveHubSession('https://hub.test/', 'new', 'me@x.y');
    expect(localStorage.getItem(LEGACY_TOKEN_KEY)).toBeNull();
    expect(getHubSessionInfo()).toEqual({ baseUrl: 'https://hub.test', token: 'new', account: 'me@x.y' });
  });

  it('is ignored while a session is stored, and removed on sign-out', () => {
    saveHubSession('https://hub.test', 'tok');
    localStorage.setItem(LEGACY_TOKEN_KEY, 'old');
    expect(getHubToken()).toBe('tok');
    setHubToken(null);
    expect([localStorage.getItem(HUB_SESSION_KEY), localStorage.getItem(LEGACY_TOKEN_KEY), getHubToken()]).toEqual([null, null, null]);
    expect(getHubBaseUrl()).toBe(origin);
  });
});

describe('the current Hub address', () => {
  it('is trimmed of blanks and one trailing slash, and read live', () => {
    setHubBaseUrl('  https://hub.test/  ');
    expect(hubBaseUrl).toBe('https://hub.test');
    expect(getHubBaseUrl()).toBe('https://hub.test');
  });

  it('a new token keeps the address and the account', () => {
    saveHubSession('https://hub.test', 'one', '13900000001');
    setHubToken('two');
    expect(readHubSession()).toEqual({ baseUrl: 'https://hub.test', token: 'two', account: '13900000001' });
  });
});

describe('announcements', () => {
  it('every write and removal fires the page event, also when storage refuses', () => {
    const seen = vi.fn();
    window.addEventListener(HUB_SESSION_EVENT, seen);
    writeHubSession({ baseUrl: 'https://hub.test', token: 't' });
    writeHubSession(null);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    writeHubSession({ baseUrl: 'https://hub.test', token: 't' });
    window.removeEventListener(HUB_SESSION_EVENT, seen);
    expect(seen).toHaveBeenCalledTimes(3);
  });

  it('onHubSessionChanged follows this page and other pages, for the session key or a cleared storage only', () => {
    const handler = vi.fn();
    const stop = onHubSessionChanged(handler);
    saveHubSession('https://hub.test', 't');
    window.dispatchEvent(new StorageEvent('storage', { key: HUB_SESSION_KEY }));
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'vyagent.portal.theme' }));
    stop();
    saveHubSession('https://hub.test', 't2');
    expect(handler).toHaveBeenCalledTimes(3);
  });
});
