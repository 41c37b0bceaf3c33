// The build's own steps: how the bundle is cut into chunks, the dictionary preload of the entry page, and
// the KaTeX fonts that are shipped. Used by vite.config.ts.

import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

// The client core (src/lib: desktop bridge, node and Hub clients) is a chunk of its own, "client-core",
// which the entry page preloads beside the main bundle: the part of it the main bundle imports. The rest
// (the gateway client and its codec, peer-to-peer download, the Hub's page APIs) comes with the pages that
// use it, so the first paint does not wait for it. React goes into "react" so that the core, which creates
// contexts as it loads, never waits on a chunk that imports the core itself.
type ModuleLookup = (id: string) => { importedIds: readonly string[] } | null;

/** The modules the main entry imports statically, directly or not (made once per build). */
function staticallyImported(lookup: ModuleLookup, entry: string): Set<string> {
  const seen = new Set([entry]);
  const queue = [entry];
  while (queue.length > 0) {
    for (const dep of lookup(queue.pop()!)?.importedIds ?? []) {
      if (!seen.has(dep)) {
        seen.add(dep);
        queue.push(dep);
      }
    }
  }
  return seen;
}

let mainGraph: Set<string> | null = null;
export const forgetMainGraph: Plugin = { name: 'client-core-graph', buildStart: () => void (mainGraph = null) };

export function clientCoreChunk(id: string, { getModuleInfo }: { getModuleInfo: ModuleLookup }): string | undefined {
  const path = id.replace(/\\/g, '/');
  if (/\/node_modules\/(react|react-dom|scheduler)\//.test(path)) return 'react';
  if (!path.includes('/src/lib/')) return undefined;
  mainGraph ??= staticallyImported(getModuleInfo, fileURLToPath(new URL('../src/main.tsx', import.meta.url)));
  return mainGraph.has(id) ? 'client-core' : undefined;
}

// The entry page's language script preloads the dictionary of the language it picked: the build writes the
// table of each language's chunk into it (keys are the language codes of src/i18n/languages.ts).
const DICTIONARY_TABLE = 'var DICTIONARIES = {};';

export function writeDictionaryTable(html: string, chunks: Iterable<{ fileName: string; moduleIds: readonly string[] }>): string {
  if (!html.includes(DICTIONARY_TABLE)) return html;
  const table: Record<string, string> = {};
  for (const chunk of chunks) {
    for (const id of chunk.moduleIds) {
      const lang = /\/src\/i18n\/(zh|en|zh-TW|ja|ko|es)\.ts$/.exec(id.replace(/\\/g, '/'))?.[1];
      if (lang) table[lang] = './' + chunk.fileName;
    }
  }
  if (Object.keys(table).length !== 6) throw new Error(`expected six dictionary chunks, found ${Object.keys(table).join(', ') || 'none'}`);
  return html.replace(DICTIONARY_TABLE, `var DICTIONARIES = ${JSON.stringify(table)};`);
}

export const dictionaryPreload: Plugin = {
  name: 'dictionary-preload',
  transformIndexHtml: {
    order: 'post',
    handler: (html, ctx) =>
      ctx.bundle ? writeDictionaryTable(html, Object.values(ctx.bundle).filter((o) => o.type === 'chunk')) : html,
  },
};

// KaTeX's style sheet offers each font as woff2, woff and ttf. The engines this app runs in (WebKitGTK,
// Chromium, WebView2) all take woff2, listed first, so the other two would only be shipped, never used.
export function woff2Only(css: string): string {
  return css.replace(/,\s*url\([^)]*\.(?:woff|ttf)\)\s*format\(["'](?:woff|truetype)["']\)/g, '');
}

export const katexWoff2Only: Plugin = {
  name: 'katex-woff2-only',
  enforce: 'pre',
  transform: (code, id) => (/\/katex\/dist\/katex(\.min)?\.css$/.test(id.split('?')[0]!.replace(/\\/g, '/')) ? woff2Only(code) : null),
};
