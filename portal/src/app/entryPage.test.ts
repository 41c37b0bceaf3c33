import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { writeDictionaryTable, woff2Only } from '../../bundling/plugins';
import { detectLang, langLocale } from '../i18n';

// The inline scripts of the entry page run before any bundle, so they are tested as they ship: taken out
// of index.html and run in the test's page.

const html = readFileSync(resolve(import.meta.dirname, '../../index.html'), 'utf8');

function inlineScript(id: string, page = html): () => void {
  const match = new RegExp(`<script id="${id}">([\\s\\S]*?)</script>`).exec(page);
  if (!match) throw new Error(`no inline script ${id} in index.html`);
  return new Function(match[1]!) as () => void;
}

const themeAndLanguage = inlineScript('vy-theme-lang');
const splashLife = inlineScript('vy-boot-life');
const pinchBlock = inlineScript('vy-pinch-block');
const root = document.documentElement;

function browser({ dark = false, languages = [] as string[], language = '' } = {}) {
  window.matchMedia = vi.fn().mockReturnValue({ matches: dark }) as unknown as typeof window.matchMedia;
  vi.spyOn(window.navigator, 'languages', 'get').mockReturnValue(languages);
  vi.spyOn(window.navigator, 'language', 'get').mockReturnValue(language);
}

beforeEach(() => {
  root.className = '';
  root.lang = 'zh-CN';
  root.style.colorScheme = '';
  document.title = 'VeyraAI助手 用户中心';
  localStorage.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  delete (window as { matchMedia?: unknown }).matchMedia;
});

describe('the head of the entry page', () => {
  it('declares what the first paint needs, in order, and no scaling', () => {
    const order = ['charset="UTF-8"', 'user-scalable=no', '#4f46e5', './logo.png', './favicon.png', '<title>VeyraAI助手 用户中心</title>', 'vy-pinch-block', 'vy-theme-lang', 'vy-boot-style'];
    const positions = order.map((s) => html.indexOf(s));
    expect(positions.every((p) => p >= 0)).toBe(true);
    expect([...positions].sort((a, b) => a - b)).toEqual(positions);
    expect(html).toContain('<html lang="zh-CN">');
  });

  it("paints the splash's ground from the first frame, under any rule of the app's own", () => {
    const style = /<style id="vy-boot-style">([\s\S]*?)<\/style>/.exec(html)![1]!;
    const ground = /#vy-boot \{[^}]*background:[^;]*?(#[0-9a-f]{6});/.exec(style)![1];
    expect(style).toMatch(new RegExp(':where\\(html\\) \\{\\s*background: ' + ground + ';'));
  });

  it('blocks pinch gestures that can be cancelled', () => {
    const added = vi.spyOn(document, 'addEventListener');
    pinchBlock();
    expect(added.mock.calls.map((c) => [c[0], c[2]])).toEqual([
      ['gesturestart', { passive: false }],
      ['gesturechange', { passive: false }],
      ['gestureend', { passive: false }],
    ]);
    const event = new Event('gesturestart', { cancelable: true });
    document.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});

describe('theme before the first paint', () => {
  it.each([
    ['saved light beats a dark system', 'light', true, false],
    ['no choice follows a dark system', null, true, true],
    ['no choice, light system', null, false, false],
    ['saved dark', 'dark', false, true],
    ['an unknown value follows the system', 'blue', true, true],
  ])('%s', (_name, saved, systemDark, dark) => {
    if (saved) localStorage.setItem('vyagent.portal.theme', saved);
    browser({ dark: systemDark });
    themeAndLanguage();
    expect(root.classList.contains('dark')).toBe(dark);
    expect(root.style.colorScheme).toBe(dark ? 'dark' : 'light');
  });

  it('keeps the defaults when storage fails', () => {
    browser();
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    themeAndLanguage();
    expect([root.lang, document.title, root.classList.contains('dark')]).toEqual(['zh-CN', 'VeyraAI助手 用户中心', false]);
  });
});

describe('font stacks for the system', () => {
  it.each([
    ['Linux', 'Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', true],
    ['Windows', 'Win32', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', false],
    ['macOS', 'MacIntel', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15', false],
    ['Android', 'Linux armv8l', 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36', false],
  ])('%s', (_name, platform, userAgent, linux) => {
    browser();
    vi.spyOn(window.navigator, 'platform', 'get').mockReturnValue(platform);
    vi.spyOn(window.navigator, 'userAgent', 'get').mockReturnValue(userAgent);
    themeAndLanguage();
    expect(root.classList.contains('vy-linux')).toBe(linux);
  });

  it("on Linux names the same stacks less the faces only Apple and Windows systems have", () => {
    const css = readFileSync(resolve(import.meta.dirname, '../styles/theme.css'), 'utf8');
    const stacks = (block: string) => {
      const body = new RegExp(`${block} \\{([^}]*)\\}`).exec(css)![1]!;
      const stack = (name: string) => new RegExp(`--${name}:([^;]*);`).exec(body)![1]!.split(',').map((f) => f.trim());
      return [stack('vy-font'), stack('vy-font-mono')];
    };
    const appleAndWindowsOnly = new Set(['-apple-system', 'BlinkMacSystemFont', "'Segoe UI'", "'PingFang SC'", "'Hiragino Sans GB'", "'Microsoft YaHei'", 'ui-monospace', "'SF Mono'", 'Menlo', 'Consolas']);
    expect(stacks(':root\\.vy-linux')).toEqual(stacks(':root').map((s) => s.filter((f) => !appleAndWindowsOnly.has(f))));
  });
});

describe('language before the first paint', () => {
  it.each<[string, string | null, string[], string, string, string]>([
    ['zh-Hant-HK then en', null, ['zh-Hant-HK', 'en'], '', 'zh-TW', 'VYAgent 使用者中心'],
    ['zh-SG', null, ['zh-SG'], '', 'zh-CN', 'VYAgent 用户中心'],
    ['pt-BR then ja-JP', null, ['pt-BR', 'ja-JP'], '', 'ja-JP', 'VYAgent ユーザーセンター'],
    ['pt-BR alone', null, ['pt-BR'], '', 'en-US', 'VYAgent User Center'],
    ['a saved ko wins', 'ko', ['zh-CN', 'en'], '', 'ko-KR', 'VYAgent 사용자 센터'],
    ['a saved fr is ignored', 'fr', ['es-MX'], '', 'es-ES', 'VYAgent Centro de usuario'],
    ['no language list: the single language', null, [], 'zh_TW', 'zh-TW', 'VYAgent 使用者中心'],
    ['nothing at all: English', null, [], '', 'en-US', 'VYAgent User Center'],
    ['"hant" only as a whole part', null, ['zh-hantx', 'en'], '', 'zh-CN', 'VYAgent 用户中心'],
    ['Macau', null, ['zh-MO'], '', 'zh-TW', 'VYAgent 使用者中心'],
  ])('%s', (_name, saved, languages, language, locale, title) => {
    if (saved) localStorage.setItem('vyagent.portal.lang', saved);
    browser({ languages, language });
    themeAndLanguage();
    expect([root.lang, document.title]).toEqual([locale, title]);
    // The language provider takes over with the same choice.
    expect(langLocale(detectLang())).toBe(locale);
  });
});

describe("the language's dictionary before the first paint", () => {
  const LANGS = ['zh', 'en', 'zh-TW', 'ja', 'ko', 'es'];
  const chunks = [
    ...LANGS.map((lang) => ({ fileName: `assets/${lang}-x1.js`, moduleIds: [`/p/src/i18n/${lang}.ts`] })),
    { fileName: 'assets/main-x2.js', moduleIds: ['/p/src/main.tsx', '/p/src/i18n/index.ts'] },
  ];
  const preloads = () => Array.from(document.head.querySelectorAll<HTMLLinkElement>('link[rel="modulepreload"]')).map((l) => [l.getAttribute('href'), l.hasAttribute('crossorigin')]);
  afterEach(() => document.head.querySelectorAll('link[rel="modulepreload"]').forEach((l) => l.remove()));

  it('preloads only the chosen language, from the table the build writes', () => {
    const built = writeDictionaryTable(html, chunks);
    localStorage.setItem('vyagent.portal.lang', 'ja');
    browser({ languages: ['en'] });
    inlineScript('vy-theme-lang', built)();
    expect(preloads()).toEqual([['./assets/ja-x1.js', true]]);
  });

  it('preloads nothing from the unbuilt page, and the build insists on all six dictionaries', () => {
    browser({ languages: ['zh-CN'] });
    themeAndLanguage();
    expect(preloads()).toEqual([]);
    expect(() => writeDictionaryTable(html, chunks.slice(1))).toThrow('expected six dictionary chunks, found en, zh-TW, ja, ko, es');
    expect(writeDictionaryTable('<p>no table</p>', [])).toBe('<p>no table</p>');
  });
});

describe('KaTeX fonts', () => {
  it('keeps only the woff2 source of each face', () => {
    const face =
      '@font-face{font-family:KaTeX_AMS;src:url(fonts/KaTeX_AMS-Regular.woff2) format("woff2"),url(fonts/KaTeX_AMS-Regular.woff) format("woff"),url(fonts/KaTeX_AMS-Regular.ttf) format("truetype")}';
    expect(woff2Only(face + face)).toBe('@font-face{font-family:KaTeX_AMS;src:url(fonts/KaTeX_AMS-Regular.woff2) format("woff2")}'.repeat(2));
  });
});

describe('boot splash', () => {
  let splash: HTMLElement;

  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="vy-boot"></div><div id="root"></div>';
    splash = document.getElementById('vy-boot')!;
    delete window.__vyBootReady;
  });

  it('stays at least 900 ms, fades for 620 ms and is gone at about 1,520 ms', () => {
    splashLife();
    vi.advanceTimersByTime(100);
    window.__vyBootReady!();
    window.__vyBootReady!();
    vi.advanceTimersByTime(799);
    expect(splash.classList.contains('is-done')).toBe(false);
    vi.advanceTimersByTime(1);
    expect(splash.classList.contains('is-done')).toBe(true);
    expect(splash.getAttribute('aria-hidden')).toBe('true');
    vi.advanceTimersByTime(619);
    expect(splash.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(splash.isConnected).toBe(false);
  });

  it('a late call dismisses at once, and only once', () => {
    splashLife();
    vi.advanceTimersByTime(2_000);
    const add = vi.spyOn(splash.classList, 'add');
    window.__vyBootReady!();
    window.__vyBootReady!();
    vi.advanceTimersByTime(0);
    expect(add).toHaveBeenCalledTimes(1);
  });

  it('without the call, goes after 8 s only once the app has rendered something', () => {
    splashLife();
    vi.advanceTimersByTime(9_000);
    expect(splash.classList.contains('is-done')).toBe(false);
    document.getElementById('root')!.appendChild(document.createElement('main'));
    vi.advanceTimersByTime(500);
    expect(splash.classList.contains('is-done')).toBe(true);
  });

  it('does nothing without the splash element', () => {
    document.body.innerHTML = '<div id="root"></div>';
    splashLife();
    expect(window.__vyBootReady).toBeUndefined();
  });
});

describe('setImmediate for the scheduler', () => {
  type Immediate = { setImmediate?: (run: (...args: unknown[]) => void, ...args: unknown[]) => number; clearImmediate?: (id: number) => void };
  const win = window as unknown as Immediate;
  const immediate = inlineScript('vy-immediate');
  const settle = () => new Promise((done) => setTimeout(done, 20));
  afterEach(() => {
    delete win.setImmediate;
    delete win.clearImmediate;
  });

  it('runs each task once, in order, with its arguments, skips a cleared one and hides its messages from the page', async () => {
    immediate();
    const ran: unknown[] = [];
    const seenByPage: unknown[] = [];
    const pageListener = (e: MessageEvent) => seenByPage.push(e.data);
    window.addEventListener('message', pageListener);
    win.setImmediate!((a, b) => ran.push([a, b]), 1, 2);
    const dropped = win.setImmediate!(() => ran.push('cleared'));
    win.setImmediate!(() => ran.push('third'));
    win.clearImmediate!(dropped);
    await settle();
    expect(ran).toEqual([[1, 2], 'third']);
    expect(seenByPage).toEqual([]);
    window.removeEventListener('message', pageListener);
  });

  it('runs a task only on its own message from this window, and keeps a setImmediate the page already has', () => {
    let tag: unknown;
    vi.spyOn(window, 'postMessage').mockImplementation((message: unknown) => {
      tag = message;
    });
    immediate();
    const ran = vi.fn();
    win.setImmediate!(ran);
    window.dispatchEvent(new MessageEvent('message', { data: tag, source: null }));
    window.dispatchEvent(new MessageEvent('message', { data: 'vy-immediate:0.5', source: window }));
    expect(ran).not.toHaveBeenCalled();
    window.dispatchEvent(new MessageEvent('message', { data: tag, source: window }));
    expect(ran).toHaveBeenCalledTimes(1);
    const own = vi.fn() as unknown as NonNullable<Immediate['setImmediate']>;
    win.setImmediate = own;
    immediate();
    expect(win.setImmediate).toBe(own);
  });
});
