import { describe, expect, it } from 'vitest';
import { formatText, placeholderNames, pluralBlocksWithoutOther, translate } from './format';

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

  it('lists placeholder names, a plural block by its name', () => {
    expect(placeholderNames('{b} {a} {b}')).toEqual(['a', 'b']);
    expect(placeholderNames('{n|one:# file|other:# files} in {dir}')).toEqual(['dir', 'n']);
  });
});

describe('plural forms', () => {
  const FILES = '{n|one:# file|other:# files}';
  it.each([
    [FILES, 1, 'en-US', '1 file'],
    [FILES, 0, 'en-US', '0 files'],
    [FILES, 2, 'en-US', '2 files'],
    [FILES, 1234, 'en-US', '1,234 files'],
    [FILES, 1.5, 'en-US', '1.5 files'],
    ['{n|one:# archivo|other:# archivos}', 1, 'es-ES', '1 archivo'],
    // Spanish has a "many" category for millions; a text without that form falls back to "other".
    ['{n|one:# archivo|other:# archivos}', 1_000_000, 'es-ES', '1.000.000 archivos'],
    ['{n|one:# archivo|other:# archivos}', 12_345, 'es-ES', '12.345 archivos'],
    // A number given as text counts as that number; anything else takes "other" as it is.
    [FILES, '1', 'en-US', '1 file'],
    [FILES, 'some', 'en-US', 'some files'],
    // The placeholder may stand apart from the word it counts.
    ['Deleted {n} {n|one:file|other:files}', 3, 'en-US', 'Deleted 3 files'],
    ['{n|other:# items}', 1, 'en-US', '1 items'],
  ])('%s with %s in %s reads %s', (text, n, locale, want) => {
    expect(formatText(text, { n }, locale)).toBe(want);
  });

  it('keeps a plural block whose variable is not given, and names blocks without "other"', () => {
    expect(formatText('{n|one:# file|other:# files}', { m: 1 }, 'en')).toBe('{n|one:# file|other:# files}');
    expect(pluralBlocksWithoutOther('{n|one:# file} and {m|one:a|other:b}')).toEqual(['n|one:# file']);
  });

  it('takes the rules of English without a locale and from an unknown tag', () => {
    expect(formatText('{n|one:# file|other:# files}', { n: 1 })).toBe('1 file');
    expect(formatText('{n|one:# file|other:# files}', { n: 2 }, 'not a tag!')).toBe('2 files');
  });
});

describe('translate', () => {
  const dict = { 'bubble.more': '{n} more…', 'common.retry': 'Retry' };
  it('fills plural forms in the given locale', () => {
    expect(translate({ k: '{n|one:# node|other:# nodes}' }, 'k', { n: 1 }, 'en-US')).toBe('1 node');
  });

  it('looks the key up, falling back to the key itself', () => {
    expect(translate(dict, 'bubble.more', { n: 3 })).toBe('3 more…');
    expect(translate(dict, 'nope.missing')).toBe('nope.missing');
    expect(translate(dict, 'toString')).toBe('toString');
  });
});
