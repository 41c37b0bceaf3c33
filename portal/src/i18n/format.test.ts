import { describe, expect, it } from 'vitest';
import { formatText, placeholderNames, translate } from './format';

describe('formatText', () => {
  it.each([
    ['还有 {n} 个…', { n: 3 }, '还有 3 个…'],
    ['{n} / {total}', { n: 1, total: 2 }, '1 / 2'],
    ['{n} and {n}', { n: 0 }, '0 and 0'],
    ['missing {name}', {}, 'missing {name}'],
    ['no braces here', { n: 3 }, 'no braces here'],
    ['{a}', { a: '$&$1' }, '$&$1'],
    ['keep {} and {unknown}', { n: 1 }, 'keep {} and {unknown}'],
  ])('%s with %j', (text, vars, want) => {
    expect(formatText(text, vars)).toBe(want);
  });

  it('inserts values as they are, without substituting inside them again', () => {
    expect(formatText('打开「{name}」（{n}）', { name: '{n}', n: 5 })).toBe('打开「{n}」（5）');
  });

  it('lists placeholder names', () => {
    expect(placeholderNames('{b} {a} {b}')).toEqual(['a', 'b']);
  });
});

describe('translate', () => {
  const dict = { 'bubble.more': '{n} more…', 'common.retry': 'Retry' };
  it('looks the key up, falling back to the key itself', () => {
    expect(translate(dict, 'bubble.more', { n: 3 })).toBe('3 more…');
    expect(translate(dict, 'nope.missing')).toBe('nope.missing');
    expect(translate(dict, 'toString')).toBe('toString');
  });
});
