import { afterEach, describe, expect, it } from 'vitest';
import { base64Url, defaultHubUrl, desktopHubProxyBase, hubProxyRewrite, installDesktopHubProxy, PUBLIC_HUB_URL } from './hubEnv';
import { rewriteHubUrl, setHubUrlRewriter } from './request';

const globals = window as unknown as Record<string, unknown>;
afterEach(() => {
  for (const k of ['__VY_MODE__', '__VY_HTTP__', '__VY_ADMIN_KEY__', '__VY_API_KEY__', '__VY_HUB_URL__']) delete globals[k];
  setHubUrlRewriter(null);
});

describe('the desktop seam', () => {
  it('a browser uses its own origin and no proxy', () => {
    globals.__VY_HTTP__ = 'http://127.0.0.1:3001';
    globals.__VY_API_KEY__ = 'k';
    expect(defaultHubUrl()).toBe(window.location.origin);
    expect(desktopHubProxyBase()).toBeNull();
    expect(installDesktopHubProxy()).toBe(false);
    expect(rewriteHubUrl('https://hub.test')).toBe('https://hub.test');
  });

  it('the desktop uses the public Hub through the local node, once a key is known', () => {
    globals.__VY_MODE__ = 'desktop';
    globals.__VY_HTTP__ = 'http://127.0.0.1:3001/';
    expect(defaultHubUrl()).toBe(PUBLIC_HUB_URL);
    expect(desktopHubProxyBase()).toBeNull();
    globals.__VY_API_KEY__ = 'k';
    expect(desktopHubProxyBase()).toBe('http://127.0.0.1:3001');
    expect(installDesktopHubProxy()).toBe(true);
    expect(rewriteHubUrl(PUBLIC_HUB_URL)).toBe('http://127.0.0.1:3001/hub-proxy/' + base64Url(PUBLIC_HUB_URL));
  });

  it.each([
    ['a Hub the desktop was started with', 'http://127.0.0.1:8790/', 'http://127.0.0.1:8790'],
    ['an https Hub with a base path', 'https://hub.own.example/base', 'https://hub.own.example/base'],
    ['not an address', 'hub.own.example', PUBLIC_HUB_URL],
    ['another scheme', 'javascript:alert(1)', PUBLIC_HUB_URL],
    ['empty', '', PUBLIC_HUB_URL],
  ])('the desktop default Hub: %s', (_name, given, expected) => {
    globals.__VY_MODE__ = 'desktop';
    globals.__VY_HUB_URL__ = given;
    expect(defaultHubUrl()).toBe(expected);
  });

  it('a browser page keeps its own origin whatever Hub a desktop would use', () => {
    globals.__VY_HUB_URL__ = 'http://127.0.0.1:8790';
    expect(defaultHubUrl()).toBe(window.location.origin);
  });
});

describe('hubProxyRewrite', () => {
  const rewrite = hubProxyRewrite('http://127.0.0.1:3001/');
  it.each([
    ['an absolute base, losing its slash first', 'https://hub.test/', 'http://127.0.0.1:3001/hub-proxy/' + base64Url('https://hub.test')],
    ['upper-case scheme', 'HTTPS://Hub.test', 'http://127.0.0.1:3001/hub-proxy/' + base64Url('HTTPS://Hub.test')],
    ['a base already behind the node', 'http://127.0.0.1:3001/hub-proxy/abc', 'http://127.0.0.1:3001/hub-proxy/abc'],
    ['the node itself', 'http://127.0.0.1:3001/', 'http://127.0.0.1:3001'],
    ['a relative base', '/api', '/api'],
    ['another port on the same host', 'http://127.0.0.1:30015', 'http://127.0.0.1:3001/hub-proxy/' + base64Url('http://127.0.0.1:30015')],
  ])('%s', (_name, input, want) => {
    expect(rewrite(input)).toBe(want);
  });

  it('base64url carries UTF-8 and never ends in "="', () => {
    expect(base64Url('https://hub.test')).toBe('aHR0cHM6Ly9odWIudGVzdA');
    expect(base64Url('https://例子.test/?')).toMatch(/^[A-Za-z0-9_-]+$/);
  });
});
