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

/** The options of every formula; only the display mode changes from one to the next. */
const KATEX_OPTIONS = {
  throwOnError: false,
  errorColor: '#f85149',
  // Untrusted input: no \href, \url, \includegraphics or HTML extensions.
  trust: false,
  // Chinese text in formulas is common and harmless; do not warn about it in the console.
  strict: 'ignore',
} as const;

// Sized for long replies: a display formula typesets to 5-20 KB of markup, and a reply of a few hundred
// formulas must fit whole, or typesetting it in order would push its own first formulas out before an
// export or a second rendering could reuse them.
const FORMULA_CACHE_ENTRIES = 4096;
const FORMULA_CACHE_CHARS = 16_000_000;

/**
 * KaTeX with a memory of typeset formulas, keyed by their source. A streamed reply is rendered again every
 * 100 ms with all its formulas but the last unchanged, a view typesets what scrolls into sight, and an export
 * renders the whole reply once more: each formula is typeset once and its markup reused by all of them.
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

const cacheKey = (latex: string, displayMode: boolean) => (displayMode ? 'D' : 'I') + latex;

function remember(key: string, html: string): void {
  formulaCache.set(key, html);
  formulaChars += key.length + html.length;
  while (formulaCache.size > FORMULA_CACHE_ENTRIES || (formulaChars > FORMULA_CACHE_CHARS && formulaCache.size > 1)) {
    const [oldKey, oldHtml] = formulaCache.entries().next().value as [string, string];
    formulaCache.delete(oldKey);
    formulaChars -= oldKey.length + oldHtml.length;
  }
}

function recall(key: string): string | undefined {
  const hit = formulaCache.get(key);
  if (hit !== undefined) {
    formulaCache.delete(key);
    formulaCache.set(key, hit);
  }
  return hit;
}

/**
 * While set, formulas are not typeset but written as pending elements holding their source, typeset or
 * not before: the view puts the markup of those in sight in place before it paints and the others as they
 * come near (`typesetFormula`), so a long reply's markup stays small and the page lays out only what is
 * seen. Rendering is synchronous, so a flag around one call is enough.
 */
let deferring = false;

/** Renders with every formula left pending (see `typesetFormula`). */
export function withMathDeferred<T>(render: () => T): T {
  const was = deferring;
  deferring = true;
  try {
    return render();
  } finally {
    deferring = was;
  }
}

const escapeAttr = (text: string) =>
  text.replace(/[&<>"]/g, (c) => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : '&quot;'));

function pendingFormula(latex: string, displayMode: boolean): string {
  const source = escapeAttr(latex);
  return `<span class="cq-math-pending" data-display="${displayMode ? '1' : '0'}" data-tex="${source}">${source}</span>`;
}

let typesetter: KatexLike | null = null;

function cachedKatex(katex: KatexLike): KatexLike {
  return {
    renderToString(latex, options) {
      const displayMode = options?.displayMode === true;
      if (deferring) return pendingFormula(latex, displayMode);
      const key = cacheKey(latex, displayMode);
      const hit = recall(key);
      if (hit !== undefined) return hit;
      // A formula that fails to parse throws here and is not remembered; the plugin shows the error.
      const html = katex.renderToString(latex, options);
      remember(key, html);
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

/** Whether formulas render now (KaTeX has loaded). */
export function mathReady(): boolean {
  return plugin !== null;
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
        plugin = (md) => use(md, { katex, ...KATEX_OPTIONS, enableFencedBlocks: true });
        typesetter = katex;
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

/**
 * Typesets one pending formula in place, with the same options and the same cache as the renderer, so
 * the element ends up exactly as an immediate rendering would have written it. A formula KaTeX throws on
 * (not a syntax error: those are shown in the error colour) gets the plugin's error markup.
 */
export function typesetFormula(pending: HTMLElement): void {
  if (!typesetter || !pending.isConnected) return;
  const latex = pending.dataset.tex ?? '';
  const displayMode = pending.dataset.display === '1';
  let html: string;
  try {
    html = typesetter.renderToString(latex, { ...KATEX_OPTIONS, displayMode });
  } catch (err) {
    const block = pending.parentElement;
    const alone = block?.tagName === 'P' && block.classList.contains('katex-block') && block.childNodes.length === 1;
    const holder = alone ? block : pending.ownerDocument.createElement('span');
    holder.classList.add('katex-error');
    holder.title = latex;
    holder.textContent = String(err);
    if (!alone) pending.replaceWith(holder);
    return;
  }
  const template = pending.ownerDocument.createElement('template');
  template.innerHTML = html;
  pending.replaceWith(template.content);
}

/**
 * Typesets a pending formula's source into the cache without touching the page, so that putting it in
 * place later costs only the markup. Answers false when there was nothing to do (already typeset, math not
 * loaded, or a source KaTeX throws on, which `typesetFormula` reports where it stands).
 */
export function prepareFormula(pending: HTMLElement): boolean {
  if (!typesetter) return false;
  const latex = pending.dataset.tex ?? '';
  const displayMode = pending.dataset.display === '1';
  if (formulaCache.has(cacheKey(latex, displayMode))) return false;
  try {
    typesetter.renderToString(latex, { ...KATEX_OPTIONS, displayMode });
    return true;
  } catch {
    return false;
  }
}
