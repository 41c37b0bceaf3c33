import markdownit, { type MarkdownIt, type RendererRule, type StateCore, type Token } from 'markdown-it';
import { escapeHtml, fenceLanguage, highlightCode } from './highlight';
import { loadMath, mathPlugin, mayContainMath, withMathDeferred } from './mathSupport';
import { remoteImageHost, remoteImagePlaceholder } from './remoteImages';

// The console's one Markdown set-up. Safety rests on four settings that must not change: raw HTML is
// off (tags in a message show as text), markdown-it's link check stays on (no javascript:, vbscript:,
// file: or non-image data: addresses), KaTeX runs without trust, and images from other hosts wait for
// a click (remoteImages.ts).

const attrOf = (token: Token, name: string): string | null => {
  const value = token.attrGet(name);
  return value === null ? null : String(value);
};

/** Anchors for headings: "Intro" → "intro", repeated → "intro-1"; nothing left → "section". */
export function slugify(text: string): string {
  const slug = text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s_-]/gu, '')
    .replace(/\s+/g, '-')
    .replace(/^-+|-+$/g, '');
  return slug || 'section';
}

function headingText(inline: Token | undefined): string {
  if (!inline?.children) return inline?.content ?? '';
  return inline.children
    .map((t) => (t.type === 'text' || t.type === 'code_inline' ? t.content : t.type === 'image' ? t.content : ''))
    .join('');
}

function headingIds(state: StateCore): void {
  const used = new Map<string, number>();
  const tokens = state.tokens;
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    if (t.type !== 'heading_open' || attrOf(t, 'id') !== null) continue;
    const base = slugify(headingText(tokens[i + 1]));
    const seen = used.get(base) ?? 0;
    used.set(base, seen + 1);
    t.attrSet('id', seen === 0 ? base : `${base}-${seen}`);
  }
}

/** Source lines on every block tag, for scroll synchronisation with an editor. */
function sourceLines(state: StateCore): void {
  for (const t of state.tokens) {
    if (t.map && t.nesting !== -1 && attrOf(t, 'data-line') === null) t.attrSet('data-line', String(t.map[0]));
  }
}

/** Puts the source line on the first tag of a rendered block. */
function withDataLine(html: string, line: string | null): string {
  const open = /^<[a-z][a-z0-9]*/.exec(html);
  return line === null || !open ? html : `${open[0]} data-line="${line}"` + html.slice(open[0].length);
}

function customise(md: MarkdownIt): void {
  md.core.ruler.push('cq_heading_ids', headingIds);
  md.core.ruler.push('cq_source_lines', sourceLines);

  const renderToken: RendererRule = (tokens, idx, options, _env, self) => self.renderToken(tokens, idx, options);

  const linkOpen = md.renderer.rules.link_open ?? renderToken;
  md.renderer.rules.link_open = (tokens, idx, options, env, self) => {
    const href = attrOf(tokens[idx], 'href') ?? '';
    if (!href.startsWith('#')) {
      tokens[idx].attrSet('target', '_blank');
      tokens[idx].attrSet('rel', 'noopener noreferrer');
    }
    return linkOpen(tokens, idx, options, env, self);
  };

  const image = md.renderer.rules.image ?? renderToken;
  md.renderer.rules.image = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    const src = attrOf(token, 'src') ?? '';
    const host = remoteImageHost(src);
    if (host === null) return image(tokens, idx, options, env, self);
    const alt = self.renderInlineAsText(token.children ?? [], options, env);
    return remoteImagePlaceholder(src, host, alt, attrOf(token, 'title'));
  };

  md.renderer.rules.table_open = (tokens, idx, options, _env, self) =>
    `<div class="cq-md-table" data-line="${escapeHtml(attrOf(tokens[idx], 'data-line') ?? '')}">` +
    self.renderToken(tokens, idx, options);
  md.renderer.rules.table_close = (tokens, idx, options, _env, self) => self.renderToken(tokens, idx, options) + '</div>';

  // Registered after the KaTeX plugin (when present), so that its math fences still reach it.
  const fallbackFence = md.renderer.rules.fence!;
  md.renderer.rules.fence = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    const line = attrOf(token, 'data-line');
    const word = token.info.trim().split(/\s+/)[0] ?? '';
    const language = word ? fenceLanguage(word) : null;
    if (language) {
      const cls = 'lang-' + word.toLowerCase().replace(/[^a-z0-9+#-]/g, '');
      return (
        `<pre class="cq-md-pre"${line === null ? '' : ` data-line="${line}"`}>` +
        `<code class="cq-hl ${escapeHtml(cls)}">${highlightCode(token.content, language)}</code></pre>\n`
      );
    }
    // The default rendering puts attributes on <code>; the source line belongs on the outer element.
    if (line !== null) token.attrs = (token.attrs ?? []).filter(([name]) => name !== 'data-line');
    return withDataLine(fallbackFence(tokens, idx, options, env, self), line);
  };

  const mathBlock = md.renderer.rules.math_block;
  if (mathBlock) {
    md.renderer.rules.math_block = (tokens, idx, options, env, self) =>
      withDataLine(mathBlock(tokens, idx, options, env, self), attrOf(tokens[idx], 'data-line'));
  }
}

function createRenderer(withMath: boolean): MarkdownIt {
  const md = markdownit({ html: false, linkify: true, breaks: true });
  const math = withMath ? mathPlugin() : null;
  if (math) md.use(math);
  customise(md);
  return md;
}

let plainRenderer: MarkdownIt | null = null;
let mathRenderer: MarkdownIt | null = null;

function rendererFor(text: string): MarkdownIt {
  if (mayContainMath(text)) {
    if (mathPlugin()) return (mathRenderer ??= createRenderer(true));
    // First math of the session: render without it now; views render again when it has loaded.
    loadMath().catch((err: unknown) => console.warn('[markdown] math support failed to load', err));
  }
  return (plainRenderer ??= createRenderer(false));
}

export interface RenderOptions {
  /**
   * Formulas are left as pending elements (class "cq-math-pending") for the view to put in place as they
   * come into sight, from the formula cache where they were typeset before, so a long reply paints without
   * waiting for, or laying out, all of its formulas. Without it (exports) every formula is typeset, reusing
   * the cache.
   */
  deferMath?: boolean;
}

/** Markdown to HTML that is safe to set as markup; a failure shows the text escaped. */
export function renderMarkdown(text: string, options: RenderOptions = {}): string {
  if (!text) return '';
  try {
    const md = rendererFor(text);
    return options.deferMath ? withMathDeferred(() => md.render(text)) : md.render(text);
  } catch (err) {
    console.warn('[markdown] rendering failed', err);
    return escapeHtml(text).replace(/"/g, '&quot;');
  }
}
