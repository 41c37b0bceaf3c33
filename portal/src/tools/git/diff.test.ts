import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { createElement } from 'react';
import { lineMarks, parseUnifiedDiff, splitRows } from './diff';
import { render, waitFor } from '@testing-library/react';
import { DiffView, FIRST_ROWS } from './DiffView';
import { chooseRepo, commitStatusWord, entryStatusName, isNodeTooOld, opOutcome } from './gitModel';
import { buildConsoleLabels, DEFAULT_CONSOLE_LABELS } from '../../ui/labels';
import { en } from '../../i18n/en';

const NEW_FILE = `diff --git a/src/new.ts b/src/new.ts
new file mode 100644
index 0000000..3b18e51
--- /dev/null
+++ b/src/new.ts
@@ -0,0 +1,2 @@
+export const a = 1;
+export const b = 2;
`;

const DELETED = `diff --git a/old.txt b/old.txt
deleted file mode 100644
index 3b18e51..0000000
--- a/old.txt
+++ /dev/null
@@ -1 +0,0 @@
-gone
`;

const RENAMED = `diff --git a/docs/a.md b/docs/b.md
similarity index 100%
rename from docs/a.md
rename to docs/b.md
`;

// A removed line that itself begins "-- " (an SQL comment, say) reads "--- " in the diff.
const DASHES = `diff --git a/q.sql b/q.sql
--- a/q.sql
+++ b/q.sql
@@ -1,2 +1,2 @@
--- old comment
+-- new comment
 select 1;
`;

const NO_NEWLINE = `diff --git a/x b/x
--- a/x
+++ b/x
@@ -1 +1 @@
-a
\\ No newline at end of file
+b
\\ No newline at end of file
`;

describe('parseUnifiedDiff', () => {
  it('names new, deleted and renamed files by the header that holds the real name', () => {
    const [created] = parseUnifiedDiff(NEW_FILE);
    expect([created.path, created.added, created.removed]).toEqual(['src/new.ts', 2, 0]);
    expect(created.lines.filter((l) => l.kind === 'add').map((l) => [l.newNo, l.text])).toEqual([
      [1, 'export const a = 1;'],
      [2, 'export const b = 2;'],
    ]);
    const [deleted] = parseUnifiedDiff(DELETED);
    expect([deleted.path, deleted.removed]).toEqual(['old.txt', 1]);
    const [renamed] = parseUnifiedDiff(RENAMED);
    expect(renamed.path).toBe('docs/b.md');
    expect(renamed.lines.every((l) => l.kind === 'meta')).toBe(true);
    expect(parseUnifiedDiff(NEW_FILE + DELETED + RENAMED).map((f) => f.path)).toEqual(['src/new.ts', 'old.txt', 'docs/b.md']);
  });

  it('reads "--- " inside a hunk as a removed line', () => {
    const [f] = parseUnifiedDiff(DASHES);
    expect(f.lines.map((l) => [l.kind, l.oldNo, l.newNo, l.text])).toEqual([
      ['meta', null, null, 'diff --git a/q.sql b/q.sql'],
      ['meta', null, null, '--- a/q.sql'],
      ['meta', null, null, '+++ b/q.sql'],
      ['hunk', null, null, '@@ -1,2 +1,2 @@'],
      ['del', 1, null, '-- old comment'],
      ['add', null, 1, '-- new comment'],
      ['ctx', 2, 2, 'select 1;'],
    ]);
    expect(f.path).toBe('q.sql');
  });

  it('ends a hunk when its counts run out, so a diff without git lines still splits into files', () => {
    const text = '--- a/one\n+++ b/one\n@@ -1 +1 @@\n-x\n+y\n--- a/two\n+++ b/two\n@@ -1 +1 @@\n-p\n+q\n';
    const files = parseUnifiedDiff(text);
    expect(files.map((f) => [f.path, f.added, f.removed])).toEqual([
      ['one', 1, 1],
      ['two', 1, 1],
    ]);
  });

  it('keeps "no newline" markers as meta lines and reads CRLF text like LF text', () => {
    const [f] = parseUnifiedDiff(NO_NEWLINE);
    expect(f.lines.slice(4).map((l) => [l.kind, l.text])).toEqual([
      ['del', 'a'],
      ['meta', '\\ No newline at end of file'],
      ['add', 'b'],
      ['meta', '\\ No newline at end of file'],
    ]);
    expect(parseUnifiedDiff(DASHES.replace(/\n/g, '\r\n'))).toEqual(parseUnifiedDiff(DASHES));
  });

  it('turns text without headers into one file of meta lines and drops nothing else', () => {
    expect(parseUnifiedDiff('')).toEqual([]);
    const [f] = parseUnifiedDiff('just some text\n');
    expect(f.lines).toEqual([{ kind: 'meta', oldNo: null, newNo: null, text: 'just some text' }]);
  });
});

describe('side-by-side marks', () => {
  it.each([
    ['an operator in the middle', 'const x = a + b;', 'const x = a - b;', [[12, 13]], [[12, 13]]],
    ['an insertion', 'foo(a)', 'foo(a, b)', [], [[5, 8]]],
    ['a deletion at the end', 'abc;', 'ab', [[2, 4]], []],
    ['a repeated letter', 'aa', 'aaa', [], [[2, 3]]],
  ])('%s', (_name, before, after, del, add) => {
    expect(lineMarks(before, after)).toEqual({ del, add });
  });

  it('marks lines of 800 characters but not of 801', () => {
    const at = (n: number, c: string) => 'x'.repeat(n - 1) + c;
    expect(lineMarks(at(800, 'a'), at(800, 'b')).del).toEqual([[799, 800]]);
    expect(lineMarks(at(801, 'a'), at(801, 'b'))).toEqual({ del: [], add: [] });
  });

  it('pairs runs of removed and added lines, padding the shorter side', () => {
    const [f] = parseUnifiedDiff('--- a/f\n+++ b/f\n@@ -1,3 +1,2 @@\n-one\n-two\n+One\n same\n');
    const rows = splitRows(f);
    const pairs = rows.filter((r) => r.kind === 'pair').map((r) => (r.kind === 'pair' ? [r.left?.text ?? null, r.right?.text ?? null, r.left?.marks ?? null] : null));
    expect(pairs).toEqual([
      ['one', 'One', [[0, 1]]],
      ['two', null, null],
      ['same', 'same', null],
    ]);
  });
});

describe('DiffView', () => {
  it('shows the diff as text, never as markup', () => {
    const text = '--- a/x.html\n+++ b/x.html\n@@ -1 +1 @@\n-<b>old</b>\n+<img src=x onerror=alert(1)>\n';
    for (const layout of ['split', 'unified']) {
      const html = renderToStaticMarkup(createElement(DiffView, { diff: text, layout }));
      expect(html).not.toContain('<img');
      expect(html.replace(/<\/?(div|span|mark)[^>]*>/g, '')).toContain('&lt;img src=x onerror=alert(1)&gt;');
    }
  });
});

describe('a long diff', () => {
  it('shows its first rows at once and every row soon after', async () => {
    // Just past the first batch: every row the DOM emulator draws costs time, and one more step shows the rest.
    const lines = FIRST_ROWS + 50;
    const body = Array.from({ length: lines }, (_, i) => `+line ${i}`).join('\n');
    const { container } = render(createElement(DiffView, { diff: `--- /dev/null\n+++ b/big.txt\n@@ -0,0 +1,${lines} @@\n${body}\n` }));
    const rows = () => container.querySelectorAll('.cq-diff-row').length;
    expect(rows()).toBe(FIRST_ROWS);
    await waitFor(() => expect(container.querySelector('[data-complete="true"]')).not.toBeNull());
    expect(rows()).toBe(lines + 3);
    expect(container.querySelectorAll('.cq-diff-row')[lines + 2].textContent).toContain(`line ${lines - 1}`);
  });
});

describe('git panel rules', () => {
  it.each([
    ['a listed previous choice stays', [{ path: '' }, { path: 'sub' }], 'sub', 'sub'],
    ['else the root', [{ path: 'x' }, { path: '' }], 'gone', ''],
    ['else the first', [{ path: 'x' }, { path: 'y' }], '', 'x'],
    ['nothing listed', [], 'x', ''],
  ])('repository choice: %s', (_n, repos, previous, chosen) => {
    expect(chooseRepo(repos.map((r) => ({ ...r, name: 'n' })), previous)).toBe(chosen);
  });

  it('reads operation answers', () => {
    expect(opOutcome({ ok: true, stdout: '[main 1a2b] msg\n 1 file changed' }, 'failed')).toEqual({ ok: true, notice: '[main 1a2b] msg' });
    expect(opOutcome({ ok: false, stdout: '', error: '' }, 'failed')).toEqual({ ok: false, error: 'failed' });
    expect(opOutcome({ error: 'conflict' }, 'failed')).toEqual({ ok: false, error: 'conflict' });
    expect(opOutcome(undefined, 'failed')).toEqual({ ok: true, notice: '' });
  });

  it('recognises a node too old for an operation', () => {
    expect([new Error('未知指令: git.fetch'), 'Unknown Command', 'operation UNSUPPORTED', 'network down'].map(isNodeTooOld)).toEqual([true, true, true, false]);
    expect(['A', 'R100', 'X', undefined].map((s) => commitStatusWord(s, DEFAULT_CONSOLE_LABELS))).toEqual(['新增', '重命名', 'X', '?']);
  });

  const EN = buildConsoleLabels((key) => en[key as keyof typeof en] ?? key, 'en');
  it.each([
    [' M', 'Modified'],
    ['M ', 'Modified (Staged)'],
    ['MM', 'Modified (Partly staged)'],
    ['AM', 'Added, Modified (Partly staged)'],
    ['??', 'Untracked'],
    [' D', 'Deleted'],
    ['R ', 'Renamed (Staged)'],
    ['UU', 'Conflicted'],
    ['AA', 'Conflicted'],
    ['DU', 'Conflicted'],
  ])('a change list code in words: "%s" is "%s"', (status, name) => {
    expect(entryStatusName({ file: 'f', status, index: status[0], worktree: status[1] }, EN)).toBe(name);
  });

  it('a change list code in Chinese writing', () => {
    expect(entryStatusName({ file: 'f', status: 'AM' }, DEFAULT_CONSOLE_LABELS)).toBe('新增、修改（部分已暂存）');
  });
});
