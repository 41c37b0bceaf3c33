import { describe, expect, it } from 'vitest';
import { highlightCode } from '../../ui/markdown';
import { splitHighlightedLines } from './highlightLines';

describe('splitHighlightedLines', () => {
  it('gives one piece per line, a span crossing lines closed and reopened, text unchanged', () => {
    const text = 'const a = 1; /* one\ntwo */ let b = "x";\n\nreturn a;';
    const lines = splitHighlightedLines(highlightCode(text, 'ts'));
    expect(lines).toHaveLength(4);
    expect(lines[0]).toMatch(/<span class="cq-hl-comment">\/\* one<\/span>$/);
    expect(lines[1]).toMatch(/^<span class="cq-hl-comment">two \*\/<\/span>/);
    expect(lines[2]).toBe('');
    const strip = (h: string) => h.replace(/<[^>]+>/g, '').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
    expect(lines.map(strip).join('\n')).toBe(text);
  });
  it('keeps escaped markup as text', () => {
    expect(splitHighlightedLines(highlightCode('a < b\n<span>', 'plain'))).toEqual(['a &lt; b', '&lt;span&gt;']);
  });
});
