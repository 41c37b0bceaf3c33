// The headings of a Markdown text with their source lines: the editor's floating outline.

import markdownit from 'markdown-it';

export interface OutlineEntry {
  level: number;
  text: string;
  /** 0-based source line of the heading. */
  line: number;
}

let parser: ReturnType<typeof markdownit> | null = null;

export function markdownOutline(text: string): OutlineEntry[] {
  try {
    parser ??= markdownit({ html: false, linkify: true, breaks: true });
    const tokens = parser.parse(text, {});
    const out: OutlineEntry[] = [];
    for (let i = 0; i < tokens.length; i++) {
      const t = tokens[i];
      if (t.type !== 'heading_open') continue;
      const inline = tokens[i + 1];
      let raw = '';
      if (inline?.type === 'inline') {
        raw = inline.children?.length
          ? inline.children.filter((c) => c.type === 'text' || c.type === 'code_inline').map((c) => c.content).join('')
          : inline.content;
      }
      out.push({ level: Number(t.tag.slice(1)), text: raw.replace(/\s+/g, ' ').trim() || '—', line: t.map?.[0] ?? 0 });
    }
    return out;
  } catch {
    return [];
  }
}
