// The "@" file mention being typed: where it is, the node's files that match it, and its dismissal.
import { useEffect, useState } from 'react';
import type { NodeClient } from '../../lib/node';
import { findMention, rankMentionHits, rootMentionHits, searchTermOf, type Mention, type MentionHit } from './mentions';

const SEARCH_DELAY_MS = 180;
const SEARCH_HITS = 50;

export type MentionList = { query: string; hits: MentionHit[]; overflow: number } | null;

export interface Mentions {
  mention: Mention | null;
  /** null while the listing is on its way. */
  list: MentionList;
  /** Follows the text and caret; without `allowInline` an "@" counts only after a blank. */
  update(text: string, caret: number, allowInline: boolean): void;
  /** Escape: this mention stays closed until the text gets shorter than it is now. */
  dismiss(textLength: number): void;
  close(): void;
}

export function useMentions(client: NodeClient, projectId: string): Mentions {
  const [mention, setMention] = useState<Mention | null>(null);
  const [dismissed, setDismissed] = useState<{ start: number; len: number } | null>(null);
  const [list, setList] = useState<MentionList>(null);

  // Mention search: the root listing at once, a node search 180 ms after the last keystroke.
  useEffect(() => {
    if (!mention) {
      setList(null);
      return;
    }
    let live = true;
    const query = mention.query;
    const run = async () => {
      try {
        if (query === '') {
          const answer = await client.listFiles<{ entries?: Array<{ path?: string; name?: string; type?: string }> }>(projectId, '');
          const root = rootMentionHits(answer?.entries ?? []);
          if (live) setList({ query, hits: root.hits, overflow: root.overflow });
        } else {
          const found = await client.searchFiles<Array<{ path: string; type?: string }>>(projectId, searchTermOf(query));
          const hits = rankMentionHits((found ?? []).map((h) => ({ path: h.path, type: h.type === 'dir' ? 'dir' : 'file' }) as MentionHit), query);
          if (live) setList({ query, hits: hits.slice(0, SEARCH_HITS), overflow: 0 });
        }
      } catch {
        if (live) setList({ query, hits: [], overflow: 0 });
      }
    };
    setList(null);
    const timer = setTimeout(run, query === '' ? 0 : SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [client, projectId, mention?.start, mention?.query]);

  // The same mention found again keeps its object: a key or caret move that changes nothing renders nothing.
  const show = (found: Mention | null) =>
    setMention((shown) => (found && shown && found.start === shown.start && found.query === shown.query ? shown : found));

  return {
    mention,
    list,
    update(text, caret, allowInline) {
      if (dismissed && text.length < dismissed.len) setDismissed(null);
      const found = findMention(text, caret, { allowInline });
      if (found && dismissed && found.start === dismissed.start && text.length >= dismissed.len) return show(null);
      show(found);
    },
    dismiss(textLength) {
      if (!mention) return;
      setDismissed({ start: mention.start, len: textLength });
      setMention(null);
    },
    close: () => setMention(null),
  };
}
