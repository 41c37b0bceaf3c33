import { describe, expect, it } from 'vitest';
import { highlightMarkdown } from './highlightMarkdown';
import { markdownOutline } from './outline';
import { isLocalRef, resolveProjectPath } from './projectPath';
import { prefixLine, wrapSelection } from './textTools';

describe('resolveProjectPath', () => {
  it.each([
    ['../img/a.png', 'docs', 'img/a.png'],
    ['../../a.png', 'docs', null],
    ['./a.png', '', 'a.png'],
    ['a.png?v=2#frag', 'docs', 'docs/a.png'],
    ['#only-a-fragment', 'docs', null],
    ['/root.png', 'docs/deep', 'root.png'],
    ['//x//y.png', 'docs', 'x/y.png'],
    ['%2e%2e/%2e%2e/secret.txt', 'docs', null],
    ['%2E%2E/img/a%20b.png', 'docs', 'img/a b.png'],
    ['..\\img\\a.png', 'docs', 'img/a.png'],
    // Encoded separators are separators too, backslashes included (a Windows node reads them so).
    ['..%5C..%5Cx.json', 'docs', null],
    ['..%2F..%2Fx.json', 'docs', null],
    ['%2e%2e%5Cimg%5Ca.png', 'docs', 'img/a.png'],
    ['sub%5C..%5C..%5C..%5Cx', 'docs', null],
    ['a%5Cb.png', 'docs', 'docs/a/b.png'],
    ['bad%zzescape.png', 'docs', 'docs/bad%zzescape.png'],
    ['', 'docs', null],
    ['   ', 'docs', null],
    ['..', '', null],
    ['docs/..', '', null],
  ])('%s from "%s" → %s', (ref, base, expected) => {
    expect(resolveProjectPath(ref, base)).toBe(expected);
  });

  it.each([
    ['img/a.png', true],
    ['../a.png', true],
    ['#top', false],
    ['//cdn.example/a.png', false],
    ['https://example.com/a.png', false],
    ['data:image/png;base64,AA', false],
    ['c++:thing', false],
    ['', false],
  ])('isLocalRef(%s) = %s', (ref, expected) => {
    expect(isLocalRef(ref)).toBe(expected);
  });
});

describe('markdownOutline', () => {
  it('lists headings with level, cleaned text and source line; not those in code', () => {
    const text = ['# Title', '', 'para', '', '```', '# not a heading', '```', '## The `code`   **part**', '#', 'Setext', '---'].join('\n');
    expect(markdownOutline(text)).toEqual([
      { level: 1, text: 'Title', line: 0 },
      { level: 2, text: 'The code part', line: 7 },
      { level: 1, text: '—', line: 8 },
      { level: 2, text: 'Setext', line: 9 },
    ]);
  });
  it('has no entries without headings', () => {
    expect(markdownOutline('just text\n- a list')).toEqual([]);
  });
});

describe('highlightMarkdown', () => {
  it.each([
    ['## Head <b>', '<span class="cq-mdm-h">## Head &lt;b&gt;</span>'],
    ['> quoted', '<span class="cq-mdm-quote">&gt; quoted</span>'],
    ['* * *', '<span class="cq-mdm-hr">* * *</span>'],
    ['- item **b**', '<span class="cq-mdm-marker">- </span>item <span class="cq-mdm-strong">**b**</span>'],
    ['a [x](u) `c` *e*', 'a <span class="cq-mdm-link">[x]</span><span class="cq-mdm-url">(u)</span> <span class="cq-mdm-inline">`c`</span> <span class="cq-mdm-em">*e*</span>'],
    ['#nospace', '#nospace'],
  ])('%s', (line, html) => {
    expect(highlightMarkdown(line)).toBe(html);
  });

  it('keeps one output line per source line through fenced blocks, closing an unclosed one', () => {
    const text = 'a\n```js\nconst x = 1;\n<tag>\n```\nb\n~~~\nopen <';
    const html = highlightMarkdown(text);
    expect(html.split('\n')).toHaveLength(text.split('\n').length);
    expect(html).toContain('<span class="cq-mdm-fence">```js</span>');
    expect(html).toContain('&lt;tag&gt;');
    expect(html.endsWith('open &lt;</span>')).toBe(true);
  });
});

describe('formatting tools', () => {
  it('wraps the selection and puts the caret after the closing part; line prefixes move the selection', () => {
    expect(wrapSelection('say hi now', 4, 6, '**', '**')).toEqual({ text: 'say **hi** now', selectionStart: 10, selectionEnd: 10 });
    expect(wrapSelection('ab', 1, 1, '[', '](url)')).toEqual({ text: 'a[](url)b', selectionStart: 8, selectionEnd: 8 });
    expect(prefixLine('one\ntwo', 5, 6, '## ')).toEqual({ text: 'one\n## two', selectionStart: 8, selectionEnd: 9 });
  });
});
