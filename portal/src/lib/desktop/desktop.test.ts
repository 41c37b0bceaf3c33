import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  base64Url,
  bubbleOpenMain,
  checkForUpdate,
  getAppVersion,
  getAutostart,
  getDeviceId,
  getLocalNode,
  hasLocalNode,
  hubProxyRewrite,
  invokeHard,
  invokeSoft,
  isDesktopShell,
  listenShellEvent,
  onOpenTarget,
  onUpdateProgress,
  saveBase64File,
  saveTextFile,
  setAvatar,
  setAutostart,
  useAvatar,
} from './index';

const GLOBALS = ['__VY_SHELL__', '__VY_HTTP__', '__VY_ADMIN_KEY__', '__VY_API_KEY__', '__VY_PLATFORM__', '__VY_MODE__', '__VY_NODE_ID__'];
const w = window as unknown as Record<string, unknown>;

/** A shell object like the desktop injects: invoke answers from `answers`, a function answer is called. */
function installShell(answers: Record<string, unknown> = {}, extra: Record<string, unknown> = {}) {
  const calls: unknown[][] = [];
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const shell = {
    invoke: vi.fn((...args: unknown[]) => {
      calls.push(args);
      const answer = answers[args[0] as string];
      if (typeof answer === 'function') return Promise.resolve().then(() => answer(args[1]));
      return Promise.resolve(answer ?? null);
    }),
    listen: vi.fn((event: string, cb: (p: unknown) => void) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(cb);
      return () => listeners.get(event)!.delete(cb);
    }),
    emit: (event: string, payload?: unknown) => listeners.get(event)?.forEach((cb) => cb(payload)),
    count: (event: string) => listeners.get(event)?.size ?? 0,
    ...extra,
  };
  w.__VY_SHELL__ = shell;
  return { shell, calls };
}

afterEach(() => {
  cleanup();
  for (const g of GLOBALS) delete w[g];
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('environment', () => {
  it('finds the shell at each call, by invoke or by core.invoke', () => {
    expect(isDesktopShell()).toBe(false);
    installShell();
    expect(isDesktopShell()).toBe(true);
    w.__VY_SHELL__ = { core: { invoke: () => Promise.resolve() } };
    expect(isDesktopShell()).toBe(true);
    w.__VY_SHELL__ = { invoke: 'not a function' };
    expect(isDesktopShell()).toBe(false);
  });

  it.each([
    [
      'tenant key only, trailing slash',
      { __VY_HTTP__: 'http://127.0.0.1:3001/', __VY_API_KEY__: 't' },
      { apiKey: 't', descriptor: { id: 'local', label: 'VYAgent Local', mode: 'http', endpoint: 'http://127.0.0.1:3001', managed: true, admin: false } },
    ],
    [
      'admin key preferred, node id and platform',
      { __VY_HTTP__: 'http://127.0.0.1:3001', __VY_API_KEY__: 't', __VY_ADMIN_KEY__: 'a', __VY_NODE_ID__: 'n1', __VY_PLATFORM__: 'windows' },
      { apiKey: 'a', descriptor: { id: 'n1', endpoint: 'http://127.0.0.1:3001', platform: 'windows', admin: true } },
    ],
    ['no keys', { __VY_HTTP__: 'http://127.0.0.1:3001', __VY_API_KEY__: '', __VY_ADMIN_KEY__: '' }, null],
    ['no address', { __VY_API_KEY__: 't' }, null],
  ])('local node: %s', (_name, globals, expected) => {
    Object.assign(w, globals);
    const node = getLocalNode();
    if (expected === null) {
      expect(node).toBeNull();
      expect(hasLocalNode()).toBe(false);
    } else {
      expect(node).toMatchObject(expected);
      expect(hasLocalNode()).toBe(true);
    }
  });

  it('sees rewritten globals at once', () => {
    Object.assign(w, { __VY_HTTP__: 'http://127.0.0.1:1', __VY_ADMIN_KEY__: 'a' });
    expect(getLocalNode()?.descriptor.endpoint).toBe('http://127.0.0.1:1');
    w.__VY_HTTP__ = 'http://127.0.0.1:2';
    expect(getLocalNode()?.descriptor.endpoint).toBe('http://127.0.0.1:2');
  });

  it('encodes Base64url without padding, over UTF-8', () => {
    expect(base64Url('https://hub.example')).toBe('aHR0cHM6Ly9odWIuZXhhbXBsZQ');
    expect(base64Url('??>')).toBe('Pz8-');
    expect(base64Url('ü')).toBe('w7w');
  });

  it.each([
    ['an absolute Hub base, its slash dropped', 'https://hub.example/', 'http://127.0.0.1:3001/hub-proxy/aHR0cHM6Ly9odWIuZXhhbXBsZQ'],
    ['a base already behind the node', 'http://127.0.0.1:3001/hub-proxy/abc', 'http://127.0.0.1:3001/hub-proxy/abc'],
    ['the node itself', 'http://127.0.0.1:3001/', 'http://127.0.0.1:3001'],
    ['a relative base', '/api', '/api'],
    ['another port of the same host', 'http://127.0.0.1:30015', 'http://127.0.0.1:3001/hub-proxy/aHR0cDovLzEyNy4wLjAuMTozMDAxNQ'],
    ['upper-case scheme', 'HTTPS://Hub.example', 'http://127.0.0.1:3001/hub-proxy/SFRUUFM6Ly9IdWIuZXhhbXBsZQ'],
  ])('Hub rewrite: %s', (_name, base, expected) => {
    const rewritten = hubProxyRewrite('http://127.0.0.1:3001/')(base);
    expect(rewritten).toBe(expected);
    expect(rewritten.endsWith('=')).toBe(false);
  });

  it('decides desktop mode and the Hub proxy once, when the page loads', async () => {
    Object.assign(w, { __VY_MODE__: 'desktop', __VY_HTTP__: 'http://127.0.0.1:3001', __VY_API_KEY__: 't' });
    vi.resetModules();
    const env = await import('./env');
    const { rewriteHubUrl } = await import('../hub/request');
    expect(env.isDesktop).toBe(true);
    expect(env.defaultHubUrl()).toBe(env.PUBLIC_HUB_URL);
    expect(rewriteHubUrl('https://hub.example')).toBe('http://127.0.0.1:3001/hub-proxy/aHR0cHM6Ly9odWIuZXhhbXBsZQ');
    delete w.__VY_MODE__;
    expect(env.isDesktop).toBe(true);

    vi.resetModules();
    const browser = await import('./env');
    const hub = await import('../hub/request');
    expect(browser.isDesktop).toBe(false);
    expect(browser.defaultHubUrl()).toBe(window.location.origin);
    expect(hub.rewriteHubUrl('https://hub.example')).toBe('https://hub.example');
  });
});

describe('calls into the shell', () => {
  it('outside the desktop: soft calls answer null quietly, hard calls fail with the command name', async () => {
    const warn = vi.spyOn(console, 'warn');
    expect(await getAutostart()).toBeNull();
    expect(await invokeSoft('anything')).toBeNull();
    expect(warn).not.toHaveBeenCalled();
    await expect(checkForUpdate()).rejects.toThrow('check_for_update: not a desktop build');
    await expect(invokeHard('reset_node_data')).rejects.toThrow('reset_node_data: not a desktop build');
  });

  it('inside: passes name and arguments, soft failures become a warning and null, hard ones pass through', async () => {
    const { calls } = installShell({
      set_autostart: (args: { enabled: boolean }) => args.enabled,
      get_autostart: () => {
        throw 'permission denied';
      },
      check_for_update: () => {
        throw 'no network';
      },
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await setAutostart(true)).toBe(true);
    expect(await getAutostart()).toBeNull();
    expect(warn).toHaveBeenCalledWith('[desktop]', 'get_autostart', '调用失败:', 'permission denied');
    await expect(checkForUpdate()).rejects.toBe('no network');
    await bubbleOpenMain({ kind: 'workspace' });
    expect(calls).toEqual([
      ['set_autostart', { enabled: true }],
      ['get_autostart'],
      ['check_for_update'],
      ['bubble_open_main', { target: { kind: 'workspace' } }],
    ]);
  });

  it('application version: the shell\'s own answer, else the app_version command, else null', async () => {
    expect(await getAppVersion()).toBeNull();
    installShell({ app_version: '0.3.24' }, { appVersion: () => Promise.resolve('0.3.25') });
    expect(await getAppVersion()).toBe('0.3.25');
    installShell({ app_version: '0.3.24' }, { appVersion: () => Promise.reject('gone') });
    expect(await getAppVersion()).toBe('0.3.24');
    installShell({ app_version: '0.3.24' }, { appVersion: () => Promise.resolve('') });
    expect(await getAppVersion()).toBe('0.3.24');
  });
});

describe('shell events', () => {
  it('does nothing outside the desktop', () => {
    const stop = listenShellEvent('x', () => {});
    expect(stop).toBeTypeOf('function');
    stop();
  });

  it('passes payloads and unsubscribes', async () => {
    const { shell } = installShell();
    const got: unknown[] = [];
    const stop = listenShellEvent('vy://x', (p) => got.push(p));
    await Promise.resolve();
    shell.emit('vy://x', 1);
    stop();
    stop();
    shell.emit('vy://x', 2);
    expect(got).toEqual([1]);
    expect(shell.count('vy://x')).toBe(0);
  });

  it('an unsubscribe before registration completes leaves no handler behind', async () => {
    const { shell } = installShell();
    const unlisten = vi.fn();
    let finish!: () => void;
    shell.listen.mockImplementation((() => new Promise((resolve) => (finish = () => resolve(unlisten)))) as never);
    const stop = listenShellEvent('vy://x', () => {});
    stop();
    expect(unlisten).not.toHaveBeenCalled();
    finish();
    await Promise.resolve();
    await Promise.resolve();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it('a registration failure is a warning and the unsubscribe stays harmless', async () => {
    const { shell } = installShell();
    shell.listen.mockImplementation((() => Promise.reject('no such event')) as never);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const stop = listenShellEvent('vy://x', () => {});
    await Promise.resolve();
    await Promise.resolve();
    expect(warn).toHaveBeenCalledWith('[desktop]', '订阅', 'vy://x', '失败:', 'no such event');
    stop();
  });

  it('open targets and update progress reach the handler only in their proper form', async () => {
    const { shell } = installShell();
    const targets: unknown[] = [];
    const progress: unknown[] = [];
    onOpenTarget((t) => targets.push(t));
    onUpdateProgress((p) => progress.push(p));
    await Promise.resolve();
    for (const p of [undefined, null, { kind: 'other' }, { kind: 'workspace' }, { kind: 'session', projectId: 'p', sessionId: 's', nodeId: null }]) {
      shell.emit('vy://open-target', p);
    }
    for (const p of [undefined, { version: 3 }, { version: '1.2.0', phase: 'downloading', downloaded: 1, total: null }]) {
      shell.emit('vy://update-progress', p);
    }
    expect(targets).toEqual([{ kind: 'workspace' }, { kind: 'session', projectId: 'p', sessionId: 's', nodeId: null }]);
    expect(progress).toEqual([{ version: '1.2.0', phase: 'downloading', downloaded: 1, total: null }]);
  });
});

describe('browser-side services', () => {
  it('device id: keeps a valid stored id, replaces an invalid one, "" without storage', () => {
    localStorage.setItem('vyagent.deviceId', 'my_device-01');
    expect(getDeviceId()).toBe('my_device-01');
    localStorage.setItem('vyagent.deviceId', 'abc');
    const made = getDeviceId();
    expect(made).toMatch(/^[0-9a-f]{32}$/);
    expect(localStorage.getItem('vyagent.deviceId')).toBe(made);
    expect(getDeviceId()).toBe(made);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(getDeviceId()).toBe('');
  });

  it('avatar: only data images count, and every hook follows a change', () => {
    const { result } = renderHook(() => useAvatar());
    expect(result.current).toBeNull();
    act(() => setAvatar('data:image/png;base64,AAAA'));
    expect(result.current).toBe('data:image/png;base64,AAAA');
    act(() => setAvatar('https://example.com/a.png'));
    expect(result.current).toBeNull();
    localStorage.setItem('vyagent.portal.avatar', 'data:image/gif;base64,R0');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: null }));
    });
    expect(result.current).toBe('data:image/gif;base64,R0');
    act(() => setAvatar(null));
    expect(localStorage.getItem('vyagent.portal.avatar')).toBeNull();
  });

  describe('saving files', () => {
    beforeEach(() => {
      vi.useFakeTimers();
    });
    afterEach(() => {
      vi.useRealTimers();
    });

    it('in the desktop: the save command with the bytes in Base64, its failure passed on', async () => {
      const { calls } = installShell({
        save_download_file: (args: { name: string }) => {
          if (args.name === 'bad.txt') throw '写入失败';
          return '/home/u/a.txt';
        },
      });
      await expect(saveTextFile('a.txt', 'héllo')).resolves.toBeUndefined();
      await saveBase64File('b.bin', 'AAEC');
      await expect(saveTextFile('bad.txt', 'x')).rejects.toBe('写入失败');
      expect(calls.slice(0, 2)).toEqual([
        ['save_download_file', { name: 'a.txt', base64: 'aMOpbGxv' }],
        ['save_download_file', { name: 'b.bin', base64: 'AAEC' }],
      ]);
    });

    it('in a browser: a download link for a blob URL, revoked after 10 seconds', async () => {
      const created: Blob[] = [];
      URL.createObjectURL = vi.fn((b: Blob) => {
        created.push(b);
        return 'blob:x';
      });
      URL.revokeObjectURL = vi.fn();
      const clicked: HTMLAnchorElement[] = [];
      vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
        clicked.push(this);
      });
      await saveBase64File('b.bin', 'AAEC', 'application/x-test');
      expect(clicked[0]).toMatchObject({ download: 'b.bin', rel: 'noopener', href: 'blob:x' });
      expect(clicked[0]!.isConnected).toBe(false);
      expect(created[0]!.type).toBe('application/x-test');
      vi.advanceTimersByTime(9_999);
      expect(URL.revokeObjectURL).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:x');
      vi.useRealTimers(); // the blob is read with the page's own timers
      const bytes = await new Promise<ArrayBuffer>((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result as ArrayBuffer);
        reader.readAsArrayBuffer(created[0]!);
      });
      expect(Array.from(new Uint8Array(bytes))).toEqual([0, 1, 2]);
    });
  });
});
