// File names and titles of exported documents. Names come from user text (a reply's first line, a file
// name), so they are cleaned of everything a file system refuses before they reach a save dialog.

const TITLE_MAX = 80;

const clean = (line: string) => line.replace(/[*_`]/g, '').trim();

/** The title of a reply: its first heading outside code blocks, else its first plain line, else "reply". */
export function replyTitle(text: string): string {
  let inCode = false;
  let firstPlain: string | null = null;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith('```')) {
      inCode = !inCode;
      continue;
    }
    if (inCode || line === '') continue;
    const heading = /^#{1,6}\s+(.*)$/.exec(line);
    if (heading) {
      const title = clean(heading[1]);
      if (title) return title.slice(0, TITLE_MAX);
      continue;
    }
    if (firstPlain === null && !/^[-*+>|]/.test(line)) firstPlain = clean(line) || null;
  }
  return (firstPlain ?? 'reply').slice(0, TITLE_MAX);
}

/** A file name for an exported reply: the title without a trailing known extension, made safe to save. */
export function exportFileName(title: string, extension: string): string {
  const base = title
    .replace(/\.(md|markdown|mdx|htm|html|doc|docx|pdf|jpg|jpeg|png)$/i, '')
    // eslint-disable-next-line no-control-regex
    .replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, TITLE_MAX)
    .trim();
  return `${base || 'reply'}.${extension}`;
}

/** The HTML file a Markdown file exports to: its name with ".html" in place of the Markdown extension. */
export function exportHtmlFileName(markdownName: string): string {
  const base = markdownName.replace(/\.(md|markdown|mdx)$/i, '').trim();
  return `${base || 'document'}.html`;
}
