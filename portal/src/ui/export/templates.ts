// The two documents an export writes: a standalone page (also what the print window shows) and a page
// that Word opens as a document. The title is user text and is escaped; the body is markup from the
// Markdown renderer, which escapes the source itself, and nothing else is ever passed as a body.

import { escapeHtml } from '../markdown';
import { LIGHT_PALETTE, paletteFor, type ExportPalette } from './palette';

/** KaTeX's style sheet for documents that hold typeset formulas. */
export const KATEX_CSS_URL = 'https://cdn.jsdelivr.net/npm/katex@0.16.47/dist/katex.min.css';

const hasKatex = (body: string) => /class\s*=\s*["']?katex/i.test(body);

// The MathML copy of a formula is hidden here too, not only by KaTeX's sheet: a document whose sheet does
// not load would otherwise show every formula twice.
function pageStyle(p: ExportPalette, dark: boolean): string {
  return `
:root{color-scheme:${dark ? 'dark' : 'light'}}
*,*::before,*::after{box-sizing:border-box}
body{margin:0;padding:32px 20px 64px;background:${p.bg};color:${p.text};font-family:-apple-system,BlinkMacSystemFont,"Segoe UI","PingFang SC","Microsoft YaHei",sans-serif;font-size:14px;line-height:1.8}
.cq-md{max-width:820px;margin:0 auto}
.cq-md>:first-child{margin-top:0}
.cq-md>:last-child{margin-bottom:0}
.cq-md p{margin:0.4em 0}
.cq-md pre{background:${p.panel2};border:1px solid ${p.border};border-radius:8px;padding:10px;overflow-x:auto;font-size:12.5px;line-height:1.6}
.cq-md code{font-family:ui-monospace,SFMono-Regular,Menlo,monospace;font-size:0.92em}
.cq-md :not(pre)>code{background:${p.panel2};border-radius:4px;padding:1px 5px}
.cq-md table{border-collapse:collapse;font-size:12.5px;margin:0.5em 0;overflow:auto}
.cq-md th,.cq-md td{border:1px solid ${p.border};padding:5px 8px}
.cq-md blockquote{margin:0.5em 0;padding-left:10px;border-left:3px solid ${p.border};color:${p.muted}}
.cq-md a{color:${p.accent}}
.cq-md img{max-width:100%}
.cq-md .cq-md-table{overflow:auto}
.cq-md .cq-md-table table{width:max-content;min-width:100%}
.cq-hl-keyword{color:${p.kw}}.cq-hl-string{color:${p.str}}.cq-hl-number{color:${p.num}}.cq-hl-comment{color:${p.com}}
.katex-mathml{position:absolute;clip:rect(1px,1px,1px,1px);padding:0;border:0;height:1px;width:1px;overflow:hidden}
.katex{white-space:nowrap}
.katex-display{overflow-x:auto;overflow-y:hidden}
`;
}

const PRINT_STYLE = `
@media print{
body{padding:0}
.cq-md{max-width:none}
pre,code,th,td,blockquote{-webkit-print-color-adjust:exact;print-color-adjust:exact}
pre,table,blockquote,img{break-inside:avoid}
h1,h2,h3{break-after:avoid}
}`;

// Opens the print dialog once the page (and its style sheets) have loaded.
const PRINT_SCRIPT =
  "window.addEventListener('load',function(){setTimeout(function(){window.focus();window.print();},120);});";

export interface ExportHtmlOptions {
  title: string;
  /** Markup from the Markdown renderer. */
  body: string;
  dark: boolean;
  autoPrint?: boolean;
  /** With `autoPrint`: the page opens the print dialog itself (default); off when its host prints it. */
  selfPrint?: boolean;
  /** Where KaTeX's style sheet is taken from when the body holds formulas (default: the public copy). */
  katexCss?: string;
}

/** A standalone HTML page of rendered Markdown in the given theme. */
export function buildExportHtml({ title, body, dark, autoPrint = false, selfPrint = autoPrint, katexCss = KATEX_CSS_URL }: ExportHtmlOptions): string {
  const katex = hasKatex(body);
  return [
    '<!DOCTYPE html>',
    '<html lang="zh-CN">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>${escapeHtml(title)}</title>`,
    katex ? `<link rel="stylesheet" href="${katexCss}">` : '',
    `<style>${pageStyle(paletteFor(dark), dark)}${autoPrint ? PRINT_STYLE : ''}</style>`,
    autoPrint && selfPrint ? `<script>${PRINT_SCRIPT}</script>` : '',
    '</head>',
    '<body>',
    `<main class="cq-md">${body}</main>`,
    '</body>',
    '</html>',
    '',
  ]
    .filter((line) => line !== '')
    .join('\n');
}

function wordStyle(p: ExportPalette): string {
  return `
@page WordSection1{size:21cm 29.7cm;margin:2cm}
div.WordSection1{page:WordSection1}
body{font-family:"PingFang SC","Microsoft YaHei","SimSun",serif;font-size:11pt;line-height:1.7;color:${p.text}}
h1{font-size:18pt}h2{font-size:15pt}h3{font-size:13pt}h4,h5,h6{font-size:11.5pt}
h1,h2,h3,h4,h5,h6{font-family:"PingFang SC","Microsoft YaHei",sans-serif;margin:14pt 0 7pt}
p{margin:6pt 0}
pre{font-family:"Consolas","Courier New",monospace;font-size:9.5pt;line-height:1.5;background:${p.panel2};border:1px solid ${p.border};padding:8pt;white-space:pre-wrap;word-break:break-all}
code{font-size:9.5pt}
table{border-collapse:collapse;margin:8pt 0}
th,td{border:1px solid ${p.border};padding:4pt 6pt;font-size:10pt;vertical-align:top}
th{font-weight:bold;background:${p.panel2}}
blockquote{margin:8pt 0;padding-left:10pt;border-left:3px solid ${p.border};color:${p.muted}}
a{color:${p.accent}}
img{max-width:100%}
.cq-hl-keyword{color:${p.kw}}.cq-hl-string{color:${p.str}}.cq-hl-number{color:${p.num}}.cq-hl-comment{color:${p.com}}
.katex-mathml{display:none}
.katex{font-family:"Cambria Math";white-space:normal}
`;
}

/** An HTML document that Word opens as a document, always in the light palette. */
export function buildWordHtml({ title, body }: { title: string; body: string }): string {
  return [
    '<html xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:w="urn:schemas-microsoft-com:office:word" xmlns="http://www.w3.org/TR/REC-html40">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="ProgId" content="Word.Document">',
    `<title>${escapeHtml(title)}</title>`,
    '<!--[if gte mso 9]><xml><w:WordDocument><w:View>Print</w:View><w:Zoom>100</w:Zoom></w:WordDocument></xml><![endif]-->',
    `<style>${wordStyle(LIGHT_PALETTE)}</style>`,
    '</head>',
    '<body>',
    `<div class="WordSection1">${body}</div>`,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}
