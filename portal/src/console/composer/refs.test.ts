import { describe, expect, it } from 'vitest';
import { parseRefs, refToken, textHoldsRef } from './refs';

describe('reference text form', () => {
  it('writes files and folders with their words', () => {
    expect(refToken({ path: 'src/a.ts', kind: 'file' })).toBe('文件:src/a.ts');
    expect(refToken({ path: 'src', kind: 'dir' })).toBe('目录:src');
  });

  it.each([
    ['see 目录:src ', [{ text: 'see ' }, { ref: { kind: 'dir', path: 'src' } }, { text: ' ' }]],
    ['文件:a.ts文件:b', [{ ref: { kind: 'file', path: 'a.ts文件:b' } }]],
    // A path with a blank reads back as the part before the blank, then text.
    ['文件:my file.txt', [{ ref: { kind: 'file', path: 'my' } }, { text: ' file.txt' }]],
    ['文件: x', [{ text: '文件: x' }]],
    ['', []],
  ])('parses %j', (text, parts) => {
    expect(parseRefs(text)).toEqual(parts);
  });

  it('round-trips chips with text between them', () => {
    const text = 'a 文件:x/y.png and 目录:lib\nend';
    const again = parseRefs(text)
      .map((p) => ('ref' in p ? refToken(p.ref) : p.text))
      .join('');
    expect(again).toBe(text);
  });

  it('matches a chip token exactly, not as a prefix of a longer path', () => {
    const ref = { path: 'uploads/a.png', kind: 'file' as const };
    expect(textHoldsRef('look 文件:uploads/a.png now', ref)).toBe(true);
    expect(textHoldsRef('look 文件:uploads/a.png2', ref)).toBe(false);
    expect(textHoldsRef('look 目录:uploads/a.png', ref)).toBe(false);
  });
});
