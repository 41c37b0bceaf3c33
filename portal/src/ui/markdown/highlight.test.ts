import { beforeEach, describe, expect, it } from 'vitest';
import { clearHighlightCache, fenceLanguage, highlightCacheStats, highlightCode, languageForFile } from './highlight';

const kw = (w: string) => `<span class="cq-hl-keyword">${w}</span>`;
const str = (s: string) => `<span class="cq-hl-string">${s}</span>`;
const num = (s: string) => `<span class="cq-hl-number">${s}</span>`;
const com = (s: string) => `<span class="cq-hl-comment">${s}</span>`;

describe('highlightCode', () => {
  it.each([
    ['sql', 'SELECT * FROM t', 'SELECT * FROM t'],
    ['sql', 'select * from t', `${kw('select')} * ${kw('from')} t`],
    ['sql', "-- note\nselect 'x'", `${com('-- note')}\n${kw('select')} ${str("'x'")}`],
    ['js', 'x1 = 0x1F', `x1 = ${num('0x1F')}`],
    ['js', 'a = 1_000.5e', `a = ${num('1_000.5e')}`],
    ['py', 'x = "open\nnext', `x = ${str('"open')}\nnext`],
    ['js', 'x = `a\nb` + 1', `x = ${str('`a\nb`')} + ${num('1')}`],
    ['js', "'it\\'s' y", `${str("'it\\'s'")} y`],
    ['ts', 'const a = 1 // two\n/* three\n*/ let', `${kw('const')} a = ${num('1')} ${com('// two')}\n${com('/* three\n*/')} ${kw('let')}`],
    ['js', '/* open', com('/* open')],
    ['go', 'func main() {}', `${kw('func')} main() {}`],
    ['rust', 'fn main() { let mut x = 1; }', `${kw('fn')} main() { ${kw('let')} ${kw('mut')} x = ${num('1')}; }`],
    ['java', 'public static void', `${kw('public')} ${kw('static')} ${kw('void')}`],
    ['bash', 'echo "$HOME" # hi', `${kw('echo')} ${str('"$HOME"')} ${com('# hi')}`],
    ['css', 'a { color: red !important }', `a { color: red !${kw('important')} }`],
    ['html', '<!-- c --><a href="x">', `${com('&lt;!-- c --&gt;')}&lt;a href=${str('"x"')}&gt;`],
    ['Python', 'def f(): return None', `${kw('def')} f(): ${kw('return')} ${kw('None')}`],
    ['nope', 'if "a" < b && c', `if ${str('"a"')} &lt; b &amp;&amp; c`],
    ['js', 'constant = 変数1', 'constant = 変数1'],
  ])('%s: %j', (lang, text, want) => {
    expect(highlightCode(text, lang)).toBe(want);
  });

  it('escapes what it does not mark, so the result is safe markup', () => {
    const html = highlightCode('<script>alert("x")</script> & <img onerror=1>', 'plain');
    expect(html).not.toMatch(/<(?!\/?span)/);
  });
});

describe('highlight cache', () => {
  beforeEach(clearHighlightCache);

  it('keeps 64 entries, evicting the least recently used', () => {
    for (let i = 0; i < 64; i++) highlightCode(`v${i}`, 'js');
    highlightCode('v0', 'js');
    highlightCode('v64', 'js');
    const stats = highlightCacheStats();
    expect(stats.entries).toBe(64);
    expect(stats.has('js', 'v0')).toBe(true);
    expect(stats.has('js', 'v1')).toBe(false);
  });

  it('bounds the characters and never caches empty or long texts', () => {
    highlightCode('', 'js');
    highlightCode('x'.repeat(20_001), 'js');
    expect(highlightCacheStats().entries).toBe(0);
    for (let i = 0; i < 15; i++) highlightCode(String(i).padEnd(8_000, ' '), 'plain');
    const stats = highlightCacheStats();
    expect(stats.chars).toBeLessThanOrEqual(200_000);
    expect(stats.entries).toBeLessThan(15);
    highlightCode('y'.repeat(20_000), 'plain');
    expect(highlightCacheStats().has('plain', 'y'.repeat(20_000))).toBe(true);
  });
});

describe('language names', () => {
  it.each([
    ['src/App.TSX', 'tsx'],
    ['Makefile', 'makefile'],
    ['Dockerfile', 'dockerfile'],
    ['notes.txt', 'plain'],
    ['archive.tar.gz', 'plain'],
  ])('languageForFile(%s) = %s', (file, want) => expect(languageForFile(file)).toBe(want));

  it.each([
    ['Python', 'python'],
    ['C#', 'c#'],
    ['foo', null],
    ['math', null],
  ])('fenceLanguage(%s) = %s', (word, want) => expect(fenceLanguage(word)).toBe(want));
});
