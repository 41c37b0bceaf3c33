// A unified diff of two texts, computed here (the node diffs only what git holds): used to compare an
// editor's unsaved text with the file as it now is on disk. Lines are compared with Myers' algorithm after
// the common start and end are set aside; past `maxEdits` differences the middle is shown as replaced whole.

export type LineOp = { kind: 'eq' | 'del' | 'add'; line: string };

const splitLines = (text: string): string[] => {
  if (text === '') return [];
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
};

/** The shortest edit from `a` to `b` as kept, removed and added lines, in order. */
export function diffLines(a: readonly string[], b: readonly string[], maxEdits = 2000): LineOp[] {
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }
  const head: LineOp[] = a.slice(0, start).map((line) => ({ kind: 'eq', line }));
  const tail: LineOp[] = a.slice(endA).map((line) => ({ kind: 'eq', line }));
  return [...head, ...middle(a.slice(start, endA), b.slice(start, endB), maxEdits), ...tail];
}

function middle(a: readonly string[], b: readonly string[], maxEdits: number): LineOp[] {
  const n = a.length;
  const m = b.length;
  const replaced = (): LineOp[] => [...a.map((line) => ({ kind: 'del' as const, line })), ...b.map((line) => ({ kind: 'add' as const, line }))];
  if (n === 0 || m === 0) return replaced();
  const max = Math.min(n + m, maxEdits);
  const offset = max + 1;
  const v = new Int32Array(2 * max + 3);
  const trace: Int32Array[] = [];
  let found = -1;
  for (let d = 0; d <= max && found < 0; d++) {
    for (let k = -d; k <= d; k += 2) {
      let x = k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1] : v[offset + k - 1] + 1;
      let y = x - k;
      while (x < n && y < m && a[x] === b[y]) {
        x++;
        y++;
      }
      v[offset + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    trace.push(v.slice(offset - d - 1, offset + d + 2));
  }
  if (found < 0) return replaced();
  // Walk back through the saved frontiers.
  const ops: LineOp[] = [];
  let x = n;
  let y = m;
  for (let d = found; d > 0; d--) {
    const prev = trace[d - 1];
    const at = (k: number) => prev[k + d]; // prev covers k = -(d - 1) - 1 .. (d - 1) + 1
    const k = x - y;
    const down = k === -d || (k !== d && at(k - 1) < at(k + 1));
    const prevK = down ? k + 1 : k - 1;
    const prevX = at(prevK);
    const prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      x--;
      y--;
      ops.push({ kind: 'eq', line: a[x] });
    }
    if (down) ops.push({ kind: 'add', line: b[--y] });
    else ops.push({ kind: 'del', line: a[--x] });
  }
  while (x > 0 && y > 0) {
    x--;
    y--;
    ops.push({ kind: 'eq', line: a[x] });
  }
  return ops.reverse();
}

/** A unified diff ("--- old", "+++ new", hunks with `context` lines around each change); "" when the texts are alike. */
export function unifiedTextDiff(oldText: string, newText: string, names: { old: string; new: string }, context = 3): string {
  if (oldText === newText) return '';
  const ops = diffLines(splitLines(oldText), splitLines(newText));
  const changed = ops.map((op, i) => (op.kind === 'eq' ? -1 : i)).filter((i) => i >= 0);
  if (changed.length === 0) return '';
  const out = [`--- ${names.old}`, `+++ ${names.new}`];
  // Line numbers before each op.
  const oldNo: number[] = [];
  const newNo: number[] = [];
  let o = 1;
  let w = 1;
  for (const op of ops) {
    oldNo.push(o);
    newNo.push(w);
    if (op.kind !== 'add') o++;
    if (op.kind !== 'del') w++;
  }
  let i = 0;
  while (i < changed.length) {
    const from = Math.max(0, changed[i] - context);
    let last = changed[i];
    while (i + 1 < changed.length && changed[i + 1] - last <= 2 * context) last = changed[++i];
    i++;
    const to = Math.min(ops.length, last + context + 1);
    const slice = ops.slice(from, to);
    const oldCount = slice.filter((op) => op.kind !== 'add').length;
    const newCount = slice.filter((op) => op.kind !== 'del').length;
    const oldStart = oldCount === 0 ? oldNo[from] - 1 : oldNo[from];
    const newStart = newCount === 0 ? newNo[from] - 1 : newNo[from];
    out.push(`@@ -${oldStart},${oldCount} +${newStart},${newCount} @@`);
    for (const op of slice) out.push((op.kind === 'eq' ? ' ' : op.kind === 'del' ? '-' : '+') + op.line);
  }
  return out.join('\n') + '\n';
}
