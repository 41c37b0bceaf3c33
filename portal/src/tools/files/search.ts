// Content-search hits as the tree shows them: grouped by file, each line cut into plain and marked pieces.

export interface SearchHit {
  path: string;
  line: number;
  text: string;
  ranges?: Array<{ start?: unknown; end?: unknown }>;
}

export interface HitGroup {
  path: string;
  hits: SearchHit[];
}

/** Hits grouped by path, the groups in the order their first hit appears. */
export function groupSearchHits(hits: readonly SearchHit[]): HitGroup[] {
  const groups = new Map<string, HitGroup>();
  for (const hit of hits) {
    let group = groups.get(hit.path);
    if (!group) groups.set(hit.path, (group = { path: hit.path, hits: [] }));
    group.hits.push(hit);
  }
  return [...groups.values()];
}

export interface HitPiece {
  text: string;
  marked: boolean;
}

/**
 * The line cut at the matched ranges: ranges with finite ends and end > start, clipped to the text,
 * sorted by start and merged where one starts at or before the previous end.
 */
export function splitHitText(text: string, ranges: SearchHit['ranges'] = []): HitPiece[] {
  const spans: Array<[number, number]> = [];
  for (const r of ranges ?? []) {
    const start = Number(r?.start);
    const end = Number(r?.end);
    if (!Number.isFinite(start) || !Number.isFinite(end) || end <= start) continue;
    const a = Math.max(0, Math.min(text.length, start));
    const b = Math.max(0, Math.min(text.length, end));
    if (b > a) spans.push([a, b]);
  }
  spans.sort((x, y) => x[0] - y[0]);
  const merged: Array<[number, number]> = [];
  for (const span of spans) {
    const last = merged[merged.length - 1];
    if (last && span[0] <= last[1]) last[1] = Math.max(last[1], span[1]);
    else merged.push([span[0], span[1]]);
  }
  const pieces: HitPiece[] = [];
  let at = 0;
  for (const [a, b] of merged) {
    if (a > at) pieces.push({ text: text.slice(at, a), marked: false });
    pieces.push({ text: text.slice(a, b), marked: true });
    at = b;
  }
  if (at < text.length || pieces.length === 0) pieces.push({ text: text.slice(at), marked: false });
  return pieces;
}
