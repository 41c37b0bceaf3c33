import { languageDef, LANGUAGES, type LanguageDef } from './highlightLanguages';

// A small syntax highlighter of our own: comments, strings, numbers and keywords, nothing more. It is
// fast enough to run on every streamed update of a reply, and its output is escaped text in four kinds
// of span, so it is safe to set as markup.

const CACHE_ENTRIES = 64;
const CACHE_CHARS = 200_000;
const CACHEABLE_MAX = 20_000;

/** Least recently used first (a Map keeps insertion order); `chars` counts keys and values. */
const cache = new Map<string, string>();
let cacheChars = 0;

function remember(key: string, html: string): void {
  cache.set(key, html);
  cacheChars += key.length + html.length;
  // The total may exceed the bound only through a single entry.
  while (cache.size > CACHE_ENTRIES || (cacheChars > CACHE_CHARS && cache.size > 1)) {
    const [oldKey, oldHtml] = cache.entries().next().value as [string, string];
    cache.delete(oldKey);
    cacheChars -= oldKey.length + oldHtml.length;
  }
}

/** For tests: what is cached right now. */
export function highlightCacheStats(): { entries: number; chars: number; has: (lang: string, text: string) => boolean } {
  return { entries: cache.size, chars: cacheChars, has: (lang, text) => cache.has(lang.toLowerCase() + '\0' + text) };
}

export function clearHighlightCache(): void {
  cache.clear();
  cacheChars = 0;
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>]/g, (c) => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : '&gt;'));
}

const isDigit = (c: number) => c >= 48 && c <= 57;
const NON_ASCII_LETTER = /\p{L}/u;

/** A letter, "_" or "$" at position i (letters beyond ASCII count too). */
function isWordStartAt(text: string, i: number): boolean {
  const c = text.charCodeAt(i);
  if ((c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95 || c === 36) return true;
  return c > 127 && NON_ASCII_LETTER.test(text[i]);
}
const isWordPartAt = (text: string, i: number) => isDigit(text.charCodeAt(i)) || isWordStartAt(text, i);
const isNumberPart = (c: number) =>
  isDigit(c) || (c >= 97 && c <= 102) || (c >= 65 && c <= 70) || c === 120 || c === 88 || c === 46 || c === 95;

function scan(text: string, def: LanguageDef): string {
  const out: string[] = [];
  const span = (cls: string, from: number, to: number) =>
    out.push(`<span class="cq-hl-${cls}">`, escapeHtml(text.slice(from, to)), '</span>');
  const n = text.length;
  let plainFrom = 0;
  let i = 0;
  const flushPlain = (to: number) => {
    if (to > plainFrom) out.push(escapeHtml(text.slice(plainFrom, to)));
  };

  while (i < n) {
    const c = text.charCodeAt(i);
    const ch = text[i];
    let end = -1;
    let cls = '';
    if (def.block && text.startsWith(def.block[0], i)) {
      const close = text.indexOf(def.block[1], i + def.block[0].length);
      end = close < 0 ? n : close + def.block[1].length;
      cls = 'comment';
    } else if (def.lineComment && text.startsWith(def.lineComment, i)) {
      const nl = text.indexOf('\n', i);
      end = nl < 0 ? n : nl;
      cls = 'comment';
    } else if (def.quotes.includes(ch)) {
      let j = i + 1;
      end = n;
      while (j < n) {
        const d = text[j];
        if (d === '\\') {
          j += 2;
          continue;
        }
        if (d === ch) {
          end = j + 1;
          break;
        }
        if (d === '\n' && ch !== '`') {
          end = j;
          break;
        }
        j++;
      }
      end = Math.min(end, n);
      cls = 'string';
    } else if (isDigit(c) && !(i > 0 && isWordPartAt(text, i - 1))) {
      let j = i + 1;
      while (j < n && isNumberPart(text.charCodeAt(j))) j++;
      end = j;
      cls = 'number';
    } else if (isWordStartAt(text, i)) {
      let j = i + 1;
      while (j < n && isWordPartAt(text, j)) j++;
      if (def.keywords.has(text.slice(i, j))) {
        end = j;
        cls = 'keyword';
      } else {
        // A plain word stays in the plain run.
        i = j;
        continue;
      }
    } else {
      i++;
      continue;
    }
    flushPlain(i);
    span(cls, i, end);
    i = end;
    plainFrom = end;
  }
  flushPlain(n);
  return out.join('');
}

/** Highlighted HTML of a text in the named language (an unknown name gets strings only). */
export function highlightCode(text: string, language: string | null | undefined): string {
  const cacheable = text.length >= 1 && text.length <= CACHEABLE_MAX;
  const key = cacheable ? (language ?? '').toLowerCase() + '\0' + text : '';
  if (cacheable) {
    const hit = cache.get(key);
    if (hit !== undefined) {
      cache.delete(key);
      cache.set(key, hit);
      return hit;
    }
  }
  const html = scan(text, languageDef(language));
  if (cacheable) remember(key, html);
  return html;
}

/** The language of a file: its extension (or its whole name, for Makefile) when known, else "plain". */
export function languageForFile(fileName: string): string {
  const lower = fileName.toLowerCase();
  const dot = lower.lastIndexOf('.');
  const name = dot >= 0 ? lower.slice(dot + 1) : lower;
  return LANGUAGES.has(name) ? name : 'plain';
}

/** The language of a code fence's first info word, or null when the highlighter does not know it. */
export function fenceLanguage(word: string): string | null {
  const lower = word.toLowerCase();
  return LANGUAGES.has(lower) ? lower : null;
}
