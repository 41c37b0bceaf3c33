// Turns a project's HTML page into one self-contained document for the sandboxed preview: style sheets,
// scripts and media of the project are inlined, everything the frame may do is limited by the policy put
// first into its head.

import { folderOf, isLocalRef, resolveProjectPath } from '../markdown/projectPath';
import type { AssetReader } from './assets';
import { PREVIEW_CSP, PREVIEW_HELPER_SCRIPT } from './previewPolicy';

export const CSS_IMPORT_DEPTH = 4;

export interface InlinedPage {
  html: string;
  skipped: number;
}

const CSS_URL = /url\(\s*(['"]?)([^'")]*?)\1\s*\)/gi;
// @import url(x) / "x" / 'x' / x, then an optional media list.
const CSS_IMPORT = /@import\s+(?:url\(\s*(['"]?)([^'")]*?)\1\s*\)|(['"])([^'"]*)\3|([^\s;'"]+))\s*([^;]*);?/gi;

function utf8Base64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 32_768) binary += String.fromCharCode(...bytes.subarray(i, i + 32_768));
  return btoa(binary);
}

async function replaceAsync(text: string, pattern: RegExp, replace: (m: RegExpExecArray) => Promise<string>): Promise<string> {
  const parts: Array<string | Promise<string>> = [];
  let last = 0;
  pattern.lastIndex = 0;
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    parts.push(text.slice(last, m.index), replace(m));
    last = m.index + m[0].length;
    if (m[0].length === 0) pattern.lastIndex++;
  }
  parts.push(text.slice(last));
  return (await Promise.all(parts)).join('');
}

export async function inlinePage(source: string, filePath: string, read: AssetReader): Promise<InlinedPage> {
  let skipped = 0;
  const doc = new DOMParser().parseFromString(source, 'text/html');
  let base = folderOf(filePath);

  const baseEl = doc.querySelector('base[href]');
  if (baseEl) {
    const href = baseEl.getAttribute('href') ?? '';
    if (isLocalRef(href)) {
      // A base names a folder; a trailing file name would not count as one.
      const resolved = resolveProjectPath(href.endsWith('/') ? href + '.' : href + '/.', base);
      base = resolved ?? '';
    }
  }
  // The base element goes in any case: a remote one would point every relative reference off the machine.
  for (const el of Array.from(doc.querySelectorAll('base'))) el.remove();
  // A refresh would navigate the frame away, out of reach of the inlining.
  for (const el of Array.from(doc.querySelectorAll('meta[http-equiv]')))
    if (/^\s*refresh\s*$/i.test(el.getAttribute('http-equiv') ?? '')) el.remove();

  const dataUrl = async (ref: string, folder: string): Promise<string | null> => {
    const path = resolveProjectPath(ref, folder);
    if (path === null) return null;
    const asset = await read(path);
    return asset?.kind === 'data' ? asset.url : null;
  };

  const inlineCssUrls = (css: string, folder: string) =>
    replaceAsync(css, CSS_URL, async (m) => {
      const ref = m[2].trim();
      if (!isLocalRef(ref)) return m[0];
      const url = await dataUrl(ref, folder);
      return url ? `url("${url}")` : m[0];
    });

  const processCss = async (css: string, folder: string, depth: number, open: ReadonlySet<string>): Promise<string> => {
    if (depth > CSS_IMPORT_DEPTH) return '';
    const withImports = await replaceAsync(css, CSS_IMPORT, async (m) => {
      const ref = (m[2] ?? m[4] ?? m[5] ?? '').trim();
      const media = (m[6] ?? '').trim();
      if (!isLocalRef(ref)) return m[0];
      const path = resolveProjectPath(ref, folder);
      if (path === null || open.has(path)) return '';
      const asset = await read(path);
      if (asset?.kind !== 'text') return '';
      const inner = await processCss(asset.text, folderOf(path), depth + 1, new Set([...open, path]));
      return media ? `@media ${media}{\n${inner}\n}` : inner;
    });
    return inlineCssUrls(withImports, folder);
  };

  const jobs: Array<Promise<void>> = [];

  for (const link of Array.from(doc.querySelectorAll('link[href]'))) {
    const href = link.getAttribute('href') ?? '';
    const rel = (link.getAttribute('rel') ?? '').toLowerCase().split(/\s+/);
    if (rel.some((r) => r === 'preload' || r === 'prefetch' || r === 'modulepreload' || r === 'manifest')) {
      link.remove();
      continue;
    }
    if (!isLocalRef(href)) continue;
    if (rel.includes('stylesheet')) {
      jobs.push(
        (async () => {
          const path = resolveProjectPath(href, base);
          const asset = path === null ? null : await read(path);
          if (asset?.kind !== 'text' || path === null) {
            link.remove();
            skipped++;
            return;
          }
          const style = doc.createElement('style');
          style.textContent = await processCss(asset.text, folderOf(path), 1, new Set([path]));
          const media = link.getAttribute('media');
          if (media) style.setAttribute('media', media);
          link.replaceWith(style);
        })(),
      );
      continue;
    }
    // Icons and any other link: the address becomes the file itself.
    jobs.push(
      (async () => {
        const url = await dataUrl(href, base);
        if (url) link.setAttribute('href', url);
        else {
          link.removeAttribute('href');
          skipped++;
        }
      })(),
    );
  }

  for (const script of Array.from(doc.querySelectorAll('script[src]'))) {
    const src = script.getAttribute('src') ?? '';
    if (!isLocalRef(src)) continue;
    jobs.push(
      (async () => {
        const path = resolveProjectPath(src, base);
        const asset = path === null ? null : await read(path);
        if (asset?.kind !== 'text') {
          script.remove();
          skipped++;
          return;
        }
        script.setAttribute('src', `data:text/javascript;base64,${utf8Base64(asset.text)}`);
      })(),
    );
  }

  const mediaAttributes: Array<[string, string]> = [
    ['img', 'src'], ['source', 'src'], ['video', 'src'], ['audio', 'src'], ['track', 'src'], ['embed', 'src'],
    ['video', 'poster'], ['object', 'data'],
  ];
  for (const [tag, attr] of mediaAttributes) {
    for (const el of Array.from(doc.querySelectorAll(`${tag}[${attr}]`))) {
      const ref = el.getAttribute(attr) ?? '';
      if (!isLocalRef(ref)) continue;
      jobs.push(
        (async () => {
          const url = await dataUrl(ref, base);
          if (url) el.setAttribute(attr, url);
          else {
            el.removeAttribute(attr);
            skipped++;
          }
        })(),
      );
    }
  }

  for (const el of Array.from(doc.querySelectorAll('img[srcset], source[srcset]'))) {
    const kept = (el.getAttribute('srcset') ?? '')
      .split(',')
      .map((c) => c.trim())
      .filter((c) => c !== '' && !isLocalRef(c.split(/\s+/)[0]));
    if (kept.length) el.setAttribute('srcset', kept.join(', '));
    else el.removeAttribute('srcset');
  }

  for (const style of Array.from(doc.querySelectorAll('style'))) {
    jobs.push(
      (async () => {
        style.textContent = await inlineCssUrls(style.textContent ?? '', base);
      })(),
    );
  }

  for (const frame of Array.from(doc.querySelectorAll('iframe[src], frame[src]'))) {
    if (!isLocalRef(frame.getAttribute('src') ?? '')) continue;
    frame.removeAttribute('src');
    skipped++;
  }

  await Promise.all(jobs);

  const head = doc.head ?? doc.documentElement.insertBefore(doc.createElement('head'), doc.body);
  const helper = doc.createElement('script');
  helper.textContent = PREVIEW_HELPER_SCRIPT;
  head.insertBefore(helper, head.firstChild);
  // The policy comes before anything that could fetch, so it governs the whole page.
  const policy = doc.createElement('meta');
  policy.setAttribute('http-equiv', 'Content-Security-Policy');
  policy.setAttribute('content', PREVIEW_CSP);
  head.insertBefore(policy, head.firstChild);
  const padding = doc.createElement('style');
  padding.textContent = ':where(body){padding:16px;box-sizing:border-box}';
  head.appendChild(padding);

  return { html: `<!DOCTYPE html>\n${doc.documentElement.outerHTML}`, skipped };
}
