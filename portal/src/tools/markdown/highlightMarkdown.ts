// The Markdown source's own colouring under the editor's text area: escaped HTML, one line per line.

import { escapeHtml, fenceLanguage, highlightCode } from '../../ui/markdown';

const FENCE = /^\s*(`{3,}|~{3,})\s*([A-Za-z0-9+#.-]*)\s*$/;

const span = (cls: string, html: string) => `<span class="${cls}">${html}</span>`;

function inline(text: string): string {
  let out = '';
  let i = 0;
  let plain = '';
  const flush = () => {
    out += escapeHtml(plain);
    plain = '';
  };
  while (i < text.length) {
    const rest = text.slice(i);
    let m: RegExpExecArray | null;
    if ((m = /^`[^`]+`/.exec(rest))) {
      flush();
      out += span('cq-mdm-inline', escapeHtml(m[0]));
    } else if ((m = /^(\[[^\]]*\])(\([^)]*\))/.exec(rest))) {
      flush();
      out += span('cq-mdm-link', escapeHtml(m[1])) + span('cq-mdm-url', escapeHtml(m[2]));
    } else if ((m = /^(\*\*[^*]+?\*\*|__[^_]+?__)/.exec(rest))) {
      flush();
      out += span('cq-mdm-strong', escapeHtml(m[0]));
    } else if ((m = /^(\*[^*]+?\*|_[^_]+?_)/.exec(rest))) {
      flush();
      out += span('cq-mdm-em', escapeHtml(m[0]));
    } else {
      plain += text[i];
      i++;
      continue;
    }
    i += m[0].length;
  }
  flush();
  return out;
}

function line(text: string): string {
  if (text.trim() === '') return escapeHtml(text);
  if (/^#{1,6}(\s|$)/.test(text)) return span('cq-mdm-h', escapeHtml(text));
  if (/^\s*>/.test(text)) return span('cq-mdm-quote', escapeHtml(text));
  if (/^\s*([-*_])(\s*\1){2,}\s*$/.test(text)) return span('cq-mdm-hr', escapeHtml(text));
  const item = /^(\s*(?:[-*+]|\d+\.)\s+)(.*)$/.exec(text);
  if (item) return span('cq-mdm-marker', escapeHtml(item[1])) + inline(item[2]);
  return inline(text);
}

export function highlightMarkdown(text: string): string {
  const lines = text.split('\n');
  const out: string[] = [];
  let fence: { marker: string; language: string | null; body: string[] } | null = null;
  const closeFence = () => {
    if (!fence) return;
    if (fence.body.length) {
      const code = fence.body.join('\n');
      const html = fence.language ? highlightCode(code, fence.language) : escapeHtml(code);
      out.push(span('cq-mdm-code', html));
    }
    fence = null;
  };
  for (const text of lines) {
    const f = FENCE.exec(text);
    if (fence) {
      if (f && f[1][0] === fence.marker[0] && f[1].length >= fence.marker.length && !f[2]) {
        closeFence();
        out.push(span('cq-mdm-fence', escapeHtml(text)));
      } else fence.body.push(text);
      continue;
    }
    if (f) {
      out.push(span('cq-mdm-fence', escapeHtml(text)));
      fence = { marker: f[1], language: f[2] ? fenceLanguage(f[2]) : null, body: [] };
      continue;
    }
    out.push(line(text));
  }
  closeFence();
  return out.join('\n');
}
