// Find, step and go-to as plain functions over a text; the hook and the bars are drawn from these.

import { escapeHtml } from '../../ui/markdown';

export interface TextMatch {
  start: number;
  end: number;
}

/** Marks beyond this many are not drawn (the count still includes them). */
export const FIND_MARK_LIMIT = 2_000;

/** Every occurrence of the query, left to right, not overlapping; lower case unless case-sensitive. */
export function findMatches(text: string, query: string, caseSensitive: boolean): TextMatch[] {
  if (query === '') return [];
  const hay = caseSensitive ? text : text.toLowerCase();
  const needle = caseSensitive ? query : query.toLowerCase();
  // Lower-casing can change lengths (rare letters); offsets are only meaningful when it does not.
  if (hay.length !== text.length) return findMatchesSlow(text, query);
  const out: TextMatch[] = [];
  let from = 0;
  for (;;) {
    const at = hay.indexOf(needle, from);
    if (at < 0) break;
    out.push({ start: at, end: at + needle.length });
    from = at + needle.length;
  }
  return out;
}

function findMatchesSlow(text: string, query: string): TextMatch[] {
  const out: TextMatch[] = [];
  const needle = query.toLowerCase();
  for (let i = 0; i + query.length <= text.length; ) {
    if (text.slice(i, i + query.length).toLowerCase() === needle) {
      out.push({ start: i, end: i + query.length });
      i += query.length;
    } else i++;
  }
  return out;
}

/** The match layer: the text escaped, the first `limit` matches wrapped in marks, ending with a line feed. */
export function findHitsHtml(text: string, matches: readonly TextMatch[], current: number, limit = FIND_MARK_LIMIT): string {
  const out: string[] = [];
  let at = 0;
  const n = Math.min(matches.length, limit);
  for (let i = 0; i < n; i++) {
    const m = matches[i];
    out.push(escapeHtml(text.slice(at, m.start)));
    const cls = i === current ? 'cq-find-hit cq-find-hit-on' : 'cq-find-hit';
    out.push(`<mark class="${cls}">`, escapeHtml(text.slice(m.start, m.end)), '</mark>');
    at = m.end;
  }
  out.push(escapeHtml(text.slice(at)), '\n');
  return out.join('');
}

/** The number of line feeds before the offset. */
export function lineOfOffset(text: string, offset: number): number {
  let n = 0;
  const end = Math.min(offset, text.length);
  for (let i = text.indexOf('\n'); i >= 0 && i < end; i = text.indexOf('\n', i + 1)) n++;
  return n;
}

/** The offset of a 0-based line's first character; the text length when there are fewer lines. */
export function offsetOfLine(text: string, line: number): number {
  let at = 0;
  for (let i = 0; i < line; i++) {
    const nl = text.indexOf('\n', at);
    if (nl < 0) return text.length;
    at = nl + 1;
  }
  return at;
}

/**
 * The next match index: forward, the first match starting at or after the current one's end, else the
 * first; backward, the last match starting before the current one's start, else the last.
 */
export function stepMatch(matches: readonly TextMatch[], current: number, dir: 1 | -1): number {
  if (matches.length === 0) return 0;
  const cur = matches[Math.min(Math.max(current, 0), matches.length - 1)];
  if (dir > 0) {
    const i = matches.findIndex((m) => m.start >= cur.end);
    return i < 0 ? 0 : i;
  }
  for (let i = matches.length - 1; i >= 0; i--) if (matches[i].start < cur.start) return i;
  return matches.length - 1;
}

/** The first match starting at or after the offset, else the first (0). */
export function firstMatchFrom(matches: readonly TextMatch[], offset: number): number {
  const i = matches.findIndex((m) => m.start >= offset);
  return i < 0 ? 0 : i;
}

/** The 1-based line a go-to field asks for, clamped to the text; null when it holds no number. */
export function clampGotoLine(digits: string, lineCount: number): number | null {
  const only = digits.replace(/\D/g, '');
  if (only === '') return null;
  const n = Number.parseInt(only, 10);
  return Math.min(Math.max(n, 1), Math.max(lineCount, 1));
}
