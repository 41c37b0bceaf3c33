// Unified diffs as git prints them: parsed into files and lines, paired into side-by-side rows with the
// changed part of each changed line marked.

export type DiffLineKind = 'meta' | 'hunk' | 'add' | 'del' | 'ctx';

export interface DiffLine {
  kind: DiffLineKind;
  oldNo: number | null;
  newNo: number | null;
  /** The line without its leading sign (meta and hunk lines: the whole line). */
  text: string;
  /** [start, end) character ranges of the changed part. */
  marks?: Array<[number, number]>;
}

export interface DiffFile {
  path: string;
  lines: DiffLine[];
  added: number;
  removed: number;
}

/** Above this length a pair of lines is not compared character by character. */
export const MARK_LIMIT = 800;

const META_PREFIXES = [
  'diff --git ',
  'index ',
  'old mode ',
  'new mode ',
  'new file mode ',
  'deleted file mode ',
  'similarity index ',
  'dissimilarity index ',
  'rename from ',
  'rename to ',
  'copy from ',
  'copy to ',
  'Binary files ',
  'GIT binary patch',
];

const HUNK = /^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@/;

const stripSide = (name: string) => (name.startsWith('a/') || name.startsWith('b/') ? name.slice(2) : name);
// "--- a/x\tstamp": some tools put a time stamp after a tab.
const headerName = (rest: string) => rest.split('\t')[0];

interface Building {
  file: DiffFile;
  git: string | null;
  oldName: string | null;
  newName: string | null;
}

function pathOf(b: Building): string {
  if (b.newName !== null && b.newName !== '/dev/null') return stripSide(b.newName);
  if (b.oldName !== null && b.oldName !== '/dev/null') return stripSide(b.oldName);
  if (b.git !== null) {
    const at = b.git.indexOf(' b/');
    return at >= 0 ? b.git.slice(at + 3) : stripSide(b.git);
  }
  return '';
}

export function parseUnifiedDiff(text: string): DiffFile[] {
  const files: DiffFile[] = [];
  const lines = text.split('\n');
  let cur: Building | null = null;
  let inHunk = false;
  // Lines still owed to the current hunk on each side: the hunk ends when both run out, so a header line
  // that follows it ("--- a/next") is read as a header even without a "diff --git" line in front.
  let oldLeft = 0;
  let newLeft = 0;
  let oldNo = 0;
  let newNo = 0;

  const finish = () => {
    if (!cur) return;
    cur.file.path = pathOf(cur);
    if (cur.file.lines.length > 0 || cur.file.path !== '') files.push(cur.file);
    cur = null;
  };
  const ensure = (): Building => {
    if (!cur) cur = { file: { path: '', lines: [], added: 0, removed: 0 }, git: null, oldName: null, newName: null };
    return cur;
  };
  const meta = (b: Building, line: string) => b.file.lines.push({ kind: 'meta', oldNo: null, newNo: null, text: line });
  const spend = (oldUsed: number, newUsed: number) => {
    oldLeft -= oldUsed;
    newLeft -= newUsed;
    if (inHunk && oldLeft <= 0 && newLeft <= 0) inHunk = false;
  };

  for (let i = 0; i < lines.length; i++) {
    let line = lines[i];
    if (line.endsWith('\r')) line = line.slice(0, -1);
    // The text's closing line feed leaves an empty last piece: that is no line.
    if (line === '' && i === lines.length - 1) continue;

    if (line.startsWith('diff --git ')) {
      finish();
      const b = ensure();
      b.git = line.slice('diff --git '.length);
      inHunk = false;
      meta(b, line);
      continue;
    }
    if (!inHunk && (line.startsWith('--- ') || line.startsWith('+++ '))) {
      const b = ensure();
      // A second "---" after a finished hunk opens the next file of a diff without git lines.
      if (line.startsWith('--- ') && b.file.lines.some((l) => l.kind === 'hunk')) {
        finish();
        const next = ensure();
        next.oldName = headerName(line.slice(4));
        meta(next, line);
        continue;
      }
      if (line.startsWith('--- ')) b.oldName = headerName(line.slice(4));
      else b.newName = headerName(line.slice(4));
      meta(b, line);
      continue;
    }
    if (!inHunk && META_PREFIXES.some((p) => line.startsWith(p))) {
      meta(ensure(), line);
      continue;
    }
    const hunk = line.startsWith('@@ -') ? HUNK.exec(line) : null;
    if (hunk) {
      const b = ensure();
      oldNo = Number(hunk[1]);
      newNo = Number(hunk[3]);
      oldLeft = hunk[2] === undefined ? 1 : Number(hunk[2]);
      newLeft = hunk[4] === undefined ? 1 : Number(hunk[4]);
      inHunk = oldLeft > 0 || newLeft > 0;
      b.file.lines.push({ kind: 'hunk', oldNo: null, newNo: null, text: line });
      continue;
    }
    if (!cur) {
      meta(ensure(), line);
      continue;
    }
    const b: Building = cur;
    const first = line[0];
    if (first === '\\') meta(b, line);
    else if (first === '+') {
      b.file.lines.push({ kind: 'add', oldNo: null, newNo: newNo++, text: line.slice(1) });
      b.file.added++;
      spend(0, 1);
    } else if (first === '-') {
      b.file.lines.push({ kind: 'del', oldNo: oldNo++, newNo: null, text: line.slice(1) });
      b.file.removed++;
      spend(1, 0);
    } else if (first === ' ' || line === '') {
      b.file.lines.push({ kind: 'ctx', oldNo: oldNo++, newNo: newNo++, text: line.slice(1) });
      spend(1, 1);
    } else meta(b, line);
  }
  finish();
  return files;
}

/** The changed middle of two differing lines, for each side; none for lines over the limit. */
export function lineMarks(before: string, after: string): { del: Array<[number, number]>; add: Array<[number, number]> } {
  const none = { del: [], add: [] };
  if (before === after || before.length > MARK_LIMIT || after.length > MARK_LIMIT) return none;
  const shorter = Math.min(before.length, after.length);
  let p = 0;
  while (p < shorter && before.charCodeAt(p) === after.charCodeAt(p)) p++;
  let s = 0;
  while (s < shorter - p && before.charCodeAt(before.length - 1 - s) === after.charCodeAt(after.length - 1 - s)) s++;
  const del: Array<[number, number]> = p < before.length - s ? [[p, before.length - s]] : [];
  const add: Array<[number, number]> = p < after.length - s ? [[p, after.length - s]] : [];
  return { del, add };
}

export type SplitRow =
  | { kind: 'full'; line: DiffLine }
  | { kind: 'pair'; left: DiffLine | null; right: DiffLine | null };

/** Side-by-side rows: runs of removed and added lines paired index by index, the changed parts marked. */
export function splitRows(file: DiffFile): SplitRow[] {
  const rows: SplitRow[] = [];
  let dels: DiffLine[] = [];
  let adds: DiffLine[] = [];
  const flush = () => {
    const n = Math.max(dels.length, adds.length);
    for (let i = 0; i < n; i++) {
      let left = dels[i] ?? null;
      let right = adds[i] ?? null;
      if (left && right) {
        const m = lineMarks(left.text, right.text);
        if (m.del.length) left = { ...left, marks: m.del };
        if (m.add.length) right = { ...right, marks: m.add };
      }
      rows.push({ kind: 'pair', left, right });
    }
    dels = [];
    adds = [];
  };
  for (const line of file.lines) {
    if (line.kind === 'del') dels.push(line);
    else if (line.kind === 'add') adds.push(line);
    else {
      flush();
      if (line.kind === 'ctx') rows.push({ kind: 'pair', left: line, right: line });
      else rows.push({ kind: 'full', line });
    }
  }
  flush();
  return rows;
}
