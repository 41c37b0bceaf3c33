import { describe, expect, it } from 'vitest';
import { clampGotoLine, findHitsHtml, findMatches, firstMatchFrom, lineOfOffset, offsetOfLine, stepMatch } from './find';

const spans = (text: string, q: string, cs = false) => findMatches(text, q, cs).map((m) => [m.start, m.end]);

describe('findMatches', () => {
  it.each([
    ['ignores case by default', 'Ab ab AB', 'ab', false, [[0, 2], [3, 5], [6, 8]]],
    ['case-sensitive', 'Ab ab AB', 'ab', true, [[3, 5]]],
    ['never overlaps', 'aaaa', 'aa', false, [[0, 2], [2, 4]]],
    ['an empty query finds nothing', 'abc', '', false, []],
    ['a letter whose lower case is longer keeps offsets right', 'İx ix', 'ix', false, [[3, 5]]],
  ])('%s', (_n, text, q, cs, expected) => {
    expect(spans(text, q, cs)).toEqual(expected);
  });
});

describe('step', () => {
  const m = findMatches('ab ab ab ab', 'ab', false); // starts 0 3 6 9
  it.each([
    [0, 1, 1],
    [3, 1, 0],
    [0, -1, 3],
    [2, -1, 1],
    [9, 1, 0], // an index past the end is read as the last match
  ])('from %i by %i → %i', (from, dir, to) => {
    expect(stepMatch(m, from, dir as 1 | -1)).toBe(to);
  });
  it('after a replacement, the first match at or after the inserted text, else the first', () => {
    expect(firstMatchFrom(m, 4)).toBe(2);
    expect(firstMatchFrom(m, 10)).toBe(0);
    expect(stepMatch([], 0, 1)).toBe(0);
  });
});

describe('go to line', () => {
  it.each([
    ['9999', 50, 50],
    ['0', 50, 1],
    ['12', 50, 12],
    ['', 50, null],
    ['x', 50, null],
    ['3', 0, 1],
    ['007', 10, 7],
  ])('%j in %i lines → %j', (digits, count, line) => {
    expect(clampGotoLine(digits, count)).toBe(line);
  });
});

describe('offsets and lines', () => {
  it.each([
    ['a\nbc\n\nd', 0, 0],
    ['a\nbc\n\nd', 2, 1],
    ['a\nbc\n\nd', 5, 2],
    ['a\nbc\n\nd', 99, 3],
  ])('lineOfOffset(%j, %i) = %i', (text, offset, line) => {
    expect(lineOfOffset(text, offset)).toBe(line);
  });
  it.each([
    ['a\nbc\n\nd', 0, 0],
    ['a\nbc\n\nd', 3, 6],
    ['a\nbc', 5, 4],
  ])('offsetOfLine(%j, %i) = %i', (text, line, offset) => {
    expect(offsetOfLine(text, line)).toBe(offset);
  });
});

describe('findHitsHtml', () => {
  it('escapes, marks the current match, stops marking at the limit and ends with a line feed', () => {
    const text = '<a> a a';
    const html = findHitsHtml(text, findMatches(text, 'a', false), 1, 2);
    expect(html).toBe('&lt;<mark class="cq-find-hit">a</mark>&gt; <mark class="cq-find-hit cq-find-hit-on">a</mark> a\n');
  });
});
