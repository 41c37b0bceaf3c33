import type { MarkdownIt } from 'markdown-it';

// KaTeX and its fonts are large and most replies hold no mathematics, so they are fetched the first time
// a text that may contain math is rendered. Until then such a text renders without math, and views that
// showed it render again once math is ready.

export type MathPlugin = (md: MarkdownIt) => void;

let plugin: MathPlugin | null = null;
let loading: Promise<void> | null = null;
const listeners = new Set<() => void>();

interface KatexLike {
  renderToString(latex: string, options?: { displayMode?: boolean }): string;
}

const FORMULA_CACHE_ENTRIES = 1024;
const FORMULA_CACHE_CHARS = 2_000_000;

/**
 * KaTeX with a memory of recent formulas. A streamed reply is rendered again every 100 ms, and all its
 * formulas but the last are unchanged; typesetting them again costs more than the rest of the rendering.
 * The options are the same on every call but the display mode, so that and the source make the key.
 * Bounded in entries and in characters, least recently used out first.
 */
const formulaCache = new Map<string, string>();
let formulaChars = 0;

/** Forgets the typeset formulas (for measurements). */
export function clearFormulaCache(): void {
  formulaCache.clear();
  formulaChars = 0;
}

function cachedKatex(katex: KatexLike): KatexLike {
  const cache = formulaCache;
  return {
    renderToString(latex, options) {
      const key = (options?.displayMode ? 'D' : 'I') + latex;
      const hit = cache.get(key);
      if (hit !== undefined) {
        cache.delete(key);
        cache.set(key, hit);
        return hit;
      }
      // A formula that fails to parse throws here and is not remembered; the plugin shows the error.
      const html = katex.renderToString(latex, options);
      cache.set(key, html);
      formulaChars += key.length + html.length;
      while (cache.size > FORMULA_CACHE_ENTRIES || (formulaChars > FORMULA_CACHE_CHARS && cache.size > 1)) {
        const [oldKey, oldHtml] = cache.entries().next().value as [string, string];
        cache.delete(oldKey);
        formulaChars -= oldKey.length + oldHtml.length;
      }
      return html;
    },
  };
}

const MATH_FENCE = /(^|\n)[ \t]*(`{3,}|~{3,})[ \t]*math/i;

/** Whether the text may hold math for the KaTeX plugin: "$" delimiters or a "math" code fence. */
export function mayContainMath(text: string): boolean {
  return text.includes('$') || MATH_FENCE.test(text);
}

export function mathPlugin(): MathPlugin | null {
  return plugin;
}

/** Loads KaTeX, its plugin and its style sheet once; resolves when math renders. */
export function loadMath(): Promise<void> {
  if (plugin) return Promise.resolve();
  if (!loading) {
    // The plugin is CommonJS and requires KaTeX's CommonJS build; importing that same file here keeps one
    // copy of KaTeX in the bundle instead of two.
    loading = Promise.all([import('katex/dist/katex.js'), import('@vscode/markdown-it-katex'), import('katex/dist/katex.min.css')])
      .then(([katexModule, pluginModule]) => {
        const katex = cachedKatex(((katexModule as { default?: unknown }).default ?? katexModule) as KatexLike);
        // The plugin is CommonJS: depending on the bundler's interop its function sits one or two levels down.
        let register: unknown = pluginModule;
        while (register && typeof register !== 'function') register = (register as { default?: unknown }).default;
        if (typeof register !== 'function') throw new Error('markdown-it KaTeX plugin not found');
        const use = register as (md: MarkdownIt, options: object) => void;
        plugin = (md) =>
          use(md, {
            katex,
            throwOnError: false,
            errorColor: '#f85149',
            // Untrusted input: no \href, \url, \includegraphics or HTML extensions.
            trust: false,
            // Chinese text in formulas is common and harmless; do not warn about it in the console.
            strict: 'ignore',
            enableFencedBlocks: true,
          });
        for (const listener of [...listeners]) listener();
      })
      .catch((err: unknown) => {
        loading = null;
        throw err;
      });
  }
  return loading;
}

/** Calls back once math becomes available; returns the unsubscribe function. */
export function onMathReady(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
