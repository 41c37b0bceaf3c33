import { afterEach, describe, expect, it, vi } from 'vitest';
import { mathReady, renderMarkdown } from '../markdown';
import { exportReply, jpegScale } from './exportReply';
import { exportFileName, exportHtmlFileName, replyTitle } from './names';
import { buildExportHtml, buildWordHtml, KATEX_CSS_URL } from './templates';

const saved = vi.hoisted(() => [] as Array<{ name: string; text: string }>);
vi.mock('../../lib/desktop/download', () => ({
  saveTextFile: async (name: string, text: string) => void saved.push({ name, text }),
  saveBlobFile: async () => {},
}));

describe('export names', () => {
  it.each([
    ['- first bullet\n\nsome text\n\n## Results **now**\n', 'Results now'],
    ['```\nonly code\n```', 'reply'],
    ['> quote\n| a | b |\n\nplain `line`', 'plain line'],
    ['', 'reply'],
    ['#'.repeat(1) + ' ' + 'x'.repeat(100), 'x'.repeat(80)],
  ])('replyTitle %#', (text, title) => {
    expect(replyTitle(text)).toBe(title);
  });

  it.each([
    ['a/b:c', 'md', 'a b c.md'],
    ['Notes.MD', 'md', 'Notes.md'],
    ['  <x>|"y"?\u0007  ', 'html', 'x y.html'],
    ['   ', 'jpg', 'reply.jpg'],
    ['report.pdf', 'doc', 'report.doc'],
  ])('exportFileName(%j, %s) → %s', (title, ext, name) => {
    expect(exportFileName(title, ext)).toBe(name);
  });

  it.each([
    ['README.md', 'README.html'],
    ['notes.Markdown', 'notes.html'],
    ['page.mdx', 'page.html'],
    ['.md', 'document.html'],
    ['plain.txt', 'plain.txt.html'],
  ])('exportHtmlFileName(%s) → %s', (name, html) => {
    expect(exportHtmlFileName(name)).toBe(html);
  });
});

describe('export documents', () => {
  it('escapes the title and carries only the rendered body; the reply text never becomes markup', () => {
    const text = '<img src=x onerror=alert(1)> **bold**';
    const html = buildExportHtml({ title: '</title><script>alert(1)</script>', body: renderMarkdown(text), dark: true });
    expect(html).toContain('<title>&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;</title>');
    expect(html).not.toContain('<img');
    expect(html).not.toContain('<script');
    expect(html).toContain('<strong>bold</strong>');
    expect(html).toContain('background:#0b0f14');
    expect(html).not.toContain(KATEX_CSS_URL);
  });

  it('links the KaTeX style sheet only for typeset formulas and prints itself on request', () => {
    const html = buildExportHtml({ title: 't', body: '<span class="katex">x</span>', dark: false, autoPrint: true });
    expect(html).toContain(KATEX_CSS_URL);
    // Formulas print once even when the sheet cannot load: the MathML copy is hidden by the page itself.
    expect(html).toContain('.katex-mathml{position:absolute;clip:rect(1px,1px,1px,1px)');
    expect(html).toContain('background:#f6f7fb');
    expect(html).toContain('window.print()');
    expect(html).toContain('@media print');
  });

  it('writes a Word document in the light palette', () => {
    const doc = buildWordHtml({ title: 'a&b', body: '<p>x</p>' });
    expect(doc).toContain('xmlns:w="urn:schemas-microsoft-com:office:word"');
    expect(doc).toContain('<meta name="ProgId" content="Word.Document">');
    expect(doc).toContain('<title>a&amp;b</title>');
    expect(doc).toContain('<div class="WordSection1"><p>x</p></div>');
  });

  it('typesets the formulas of a reply exported before math support ever loaded', async () => {
    expect(mathReady()).toBe(false);
    expect(await exportReply('html', '能量 $E=mc^2$')).toEqual({ ok: true });
    expect(saved.at(-1)!.text).toContain('class="katex"');
    expect(saved.at(-1)!.text.split('<body>')[1]).not.toContain('$E=mc^2$');
  });

  it('colours every kind of code span the renderer writes, in the page, its print form and the Word document', () => {
    const body = renderMarkdown('```js\n// note\nconst s = "x" + 42;\n```');
    const kinds = [...new Set([...body.matchAll(/class="(cq-hl-[a-z]+)"/g)].map((m) => m[1]))];
    expect(kinds.sort()).toEqual(['cq-hl-comment', 'cq-hl-keyword', 'cq-hl-number', 'cq-hl-string']);
    const light = { 'cq-hl-keyword': '#a626a4', 'cq-hl-string': '#50a14f', 'cq-hl-number': '#986801', 'cq-hl-comment': '#a0a1a7' };
    for (const doc of [buildExportHtml({ title: 't', body, dark: false }), buildExportHtml({ title: 't', body, dark: false, autoPrint: true }), buildWordHtml({ title: 't', body })]) {
      for (const [kind, colour] of Object.entries(light)) expect(doc).toContain(`.${kind}{color:${colour}}`);
    }
    expect(buildExportHtml({ title: 't', body, dark: true })).toContain('.cq-hl-keyword{color:#c586c0}');
  });

  it('refuses an empty reply and scales tall images down', async () => {
    expect(await exportReply('md', '  \n ')).toEqual({ ok: false, error: 'empty' });
    expect(await exportReply('html', null)).toEqual({ ok: false, error: 'empty' });
    expect(jpegScale(40_000)).toBe(0.6);
    expect(jpegScale(4_000)).toBe(2);
    expect(jpegScale(10_000)).toBeCloseTo(1.6);
  });
});

describe('PDF export', () => {
  const w = window as unknown as Record<string, unknown>;
  afterEach(() => {
    delete w.__VY_SHELL__;
    document.querySelectorAll('[data-vy-export]').forEach((el) => el.remove());
    vi.restoreAllMocks();
  });

  it('opens a print window in a browser', async () => {
    const written: string[] = [];
    const fake = { document: { open: vi.fn(), write: (html: string) => written.push(html), close: vi.fn() } };
    const open = vi.spyOn(window, 'open').mockReturnValue(fake as unknown as Window);
    expect(await exportReply('pdf', '# Title\n\ntext')).toEqual({ ok: true });
    expect(open).toHaveBeenCalledWith('', '_blank');
    expect(written[0]).toContain('window.print()');
    open.mockReturnValue(null);
    expect(await exportReply('pdf', 'text')).toEqual({ ok: false, error: 'popup_blocked' });
  });

  it('prints from a hidden frame of the page in the desktop, where no window opens', async () => {
    w.__VY_SHELL__ = { invoke: vi.fn() };
    const open = vi.spyOn(window, 'open');
    expect(await exportReply('pdf', '# Title\n\nEnergy: $E=mc^2$')).toEqual({ ok: true });
    expect(open).not.toHaveBeenCalled();
    const frames = document.querySelectorAll<HTMLIFrameElement>('iframe[data-vy-export="pdf"]');
    expect(frames).toHaveLength(1);
    // The page prints the frame itself: the document carries the print rules but no script of its own.
    expect(frames[0].srcdoc).toContain('@media print');
    expect(frames[0].srcdoc).not.toContain('<script');
    // The frame shares the page's content policy: KaTeX's sheet comes from the app, not from elsewhere.
    const sheet = /<link rel="stylesheet" href="([^"]+)">/.exec(frames[0].srcdoc)?.[1] ?? '';
    expect(new URL(sheet).origin).toBe(window.location.origin);
    expect(frames[0].srcdoc).not.toContain(KATEX_CSS_URL);
    // A second export replaces the frame.
    await exportReply('pdf', 'again');
    expect(document.querySelectorAll('iframe[data-vy-export="pdf"]')).toHaveLength(1);
  });
});
