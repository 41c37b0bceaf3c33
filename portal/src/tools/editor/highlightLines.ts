// Cuts the highlighter's markup into one piece per line, closing a span at each line end and opening it
// again on the next line, so each row can be its own element and unchanged rows keep their DOM.

const SPAN_OPEN = /^<span class="[^"]*">/;

/** The highlighter's output (escaped text and flat spans, no nesting) split at its line feeds. */
export function splitHighlightedLines(html: string): string[] {
  const lines: string[] = [];
  let open: string | null = null;
  let from = 0;
  let current = '';
  for (let i = 0; i < html.length; i++) {
    const c = html.charCodeAt(i);
    if (c === 60 /* < */) {
      if (html.startsWith('</span>', i)) {
        open = null;
        i += 6;
        continue;
      }
      const m = SPAN_OPEN.exec(html.slice(i, i + 40));
      if (m) {
        open = m[0];
        i += m[0].length - 1;
      }
      continue;
    }
    if (c === 10 /* \n */) {
      current += html.slice(from, i);
      lines.push(open ? current + '</span>' : current);
      current = open ?? '';
      from = i + 1;
    }
  }
  lines.push(current + html.slice(from));
  return lines;
}
