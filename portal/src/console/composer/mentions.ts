// The "@" file mention: finding it before the caret, and ordering what the node lists or finds.

import { lazyValue } from '../../lib/lazyValue';

export interface MentionHit {
  path: string;
  type: 'file' | 'dir';
}

export interface Mention {
  start: number;
  query: string;
}

// Characters that end a mention search when met before an "@": blanks are tested separately.
const STOPS = new Set(Array.from('@,，。；;：:！!？?、）)】]》」』"\'“”‘’'));

/**
 * The mention the caret stands in: the nearest "@" before it with no blank or stop character between.
 * Without `allowInline` an "@" counts only at the start of the text or after a blank.
 */
export function findMention(text: string, caret: number, options: { allowInline?: boolean } = {}): Mention | null {
  for (let i = Math.min(caret, text.length) - 1; i >= 0; i--) {
    const ch = text[i]!;
    if (ch === '@') {
      if (!options.allowInline && i > 0 && !/\s/.test(text[i - 1]!)) return null;
      return { start: i, query: text.slice(i + 1, caret) };
    }
    if (/\s/.test(ch) || STOPS.has(ch)) return null;
  }
  return null;
}

const collator = lazyValue(() => new Intl.Collator('zh'));

/** Root entries for an empty query: folders first, then by path, the first `limit`. */
export function rootMentionHits(
  entries: ReadonlyArray<{ path?: string; name?: string; type?: string }>,
  limit = 15,
): { hits: MentionHit[]; total: number; overflow: number } {
  const all: MentionHit[] = entries.map((e) => ({ path: String(e.path ?? e.name ?? ''), type: e.type === 'dir' ? 'dir' : 'file' }));
  all.sort((a, b) => (a.type === b.type ? collator().compare(a.path, b.path) : a.type === 'dir' ? -1 : 1));
  return { hits: all.slice(0, limit), total: all.length, overflow: Math.max(0, all.length - limit) };
}

/** The tokens of a query: lower-cased, split at blanks and "/". */
export const mentionTokens = (query: string) => query.toLowerCase().split(/[\s/]+/).filter((t) => t !== '');

/**
 * Hits ordered by score: per token 100 when it is the name, 60 when the name starts with it, 30 when the
 * name holds it, 10 when only the path does; a token found nowhere drops the hit. Ties: shorter path first.
 */
export function rankMentionHits<T extends { path: string }>(hits: readonly T[], query: string): T[] {
  const tokens = mentionTokens(query);
  const scored: Array<{ hit: T; score: number }> = [];
  for (const hit of hits) {
    const path = hit.path.toLowerCase();
    const name = path.slice(path.lastIndexOf('/') + 1);
    let score = 0;
    let dropped = false;
    for (const token of tokens) {
      const s = name === token ? 100 : name.startsWith(token) ? 60 : name.includes(token) ? 30 : path.includes(token) ? 10 : 0;
      if (s === 0) {
        dropped = true;
        break;
      }
      score += s;
    }
    if (!dropped) scored.push({ hit, score });
  }
  scored.sort((a, b) => b.score - a.score || a.hit.path.length - b.hit.path.length);
  return scored.map((s) => s.hit);
}

/** What the node is asked for: the last part of the query split at blanks and "/". */
export function searchTermOf(query: string): string {
  const parts = query.split(/[\s/]+/).filter((p) => p !== '');
  return parts[parts.length - 1] ?? '';
}
