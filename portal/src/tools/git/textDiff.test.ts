import { describe, expect, it } from 'vitest';
import { diffLines, unifiedTextDiff } from './textDiff';
import { parseUnifiedDiff } from './diff';

// The length of a longest common subsequence, the measure a shortest edit must meet.
function lcs(a: string[], b: string[]): number {
  const row = new Array(b.length + 1).fill(0);
  for (let i = 1; i <= a.length; i++) {
    let diag = 0;
    for (let j = 1; j <= b.length; j++) {
      const up = row[j];
      row[j] = a[i - 1] === b[j - 1] ? diag + 1 : Math.max(row[j], row[j - 1]);
      diag = up;
    }
  }
  return row[b.length];
}

describe('diffLines', () => {
  it('gives back both texts and keeps as many lines as can be kept', () => {
    let seed = 7;
    const rand = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2 ** 31), seed % n);
    for (let round = 0; round < 300; round++) {
      const a = Array.from({ length: rand(12) }, () => 'abcd'[rand(4)]);
      const b = Array.from({ length: rand(12) }, () => 'abcd'[rand(4)]);
      const ops = diffLines(a, b);
      expect(ops.filter((o) => o.kind !== 'add').map((o) => o.line)).toEqual(a);
      expect(ops.filter((o) => o.kind !== 'del').map((o) => o.line)).toEqual(b);
      expect(ops.filter((o) => o.kind === 'eq').length).toBe(lcs(a, b));
    }
  });

  it('past the edit limit shows the middle as replaced, still correct', () => {
    const a = Array.from({ length: 50 }, (_, i) => `a${i}`);
    const b = Array.from({ length: 50 }, (_, i) => `b${i}`);
    const ops = diffLines(['same', ...a, 'end'], ['same', ...b, 'end'], 10);
    expect(ops[0]).toEqual({ kind: 'eq', line: 'same' });
    expect(ops.filter((o) => o.kind === 'del')).toHaveLength(50);
    expect(ops.at(-1)).toEqual({ kind: 'eq', line: 'end' });
  });
});

describe('unifiedTextDiff', () => {
  it('writes hunks that the diff view reads back with the right numbers', () => {
    const disk = ['one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten', 'eleven', 'twelve'].join('\n') + '\n';
    const mine = disk.replace('two', 'TWO').replace('eleven\n', '');
    const text = unifiedTextDiff(disk, mine, { old: 'disk', new: 'mine' });
    expect(text.split('\n').filter((l) => l.startsWith('@@'))).toEqual(['@@ -1,5 +1,5 @@', '@@ -8,5 +8,4 @@']);
    const [file] = parseUnifiedDiff(text);
    expect([file.path, file.added, file.removed]).toEqual(['mine', 1, 2]);
    expect(file.lines.find((l) => l.kind === 'del' && l.text === 'eleven')?.oldNo).toBe(11);
    expect(unifiedTextDiff('same\n', 'same\n', { old: 'a', new: 'b' })).toBe('');
    expect(unifiedTextDiff('', 'new\n', { old: 'a', new: 'b' })).toContain('@@ -0,0 +1,1 @@\n+new');
  });
});
