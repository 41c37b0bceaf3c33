// Saving one reply of the agent in a chosen format. Every document body is the Markdown renderer's markup
// of the reply; the reply's own text is never put into a page as markup.

import appKatexCss from 'katex/dist/katex.min.css?url';
import { saveBlobFile, saveTextFile } from '../../lib/desktop/download';
import { isDesktopShell } from '../../lib/desktop/env';
import { loadMath, mathReady, mayContainMath, renderMarkdown } from '../markdown';
import { exportFileName, replyTitle } from './names';
import { paletteFor, prefersDark, THEME_VARIABLES } from './palette';
import { buildExportHtml, buildWordHtml } from './templates';

export type ExportFormat = 'md' | 'doc' | 'pdf' | 'html' | 'jpg';
export const EXPORT_FORMATS: readonly ExportFormat[] = ['md', 'doc', 'pdf', 'html', 'jpg'];

export type ExportResult = { ok: true } | { ok: false; error: string };

export interface ExportOptions {
  title?: string;
  dark?: boolean;
}

const IMAGE_WAIT_MS = 5_000;
const JPEG_QUALITY = 0.92;
const EXPORT_WIDTH = 820;

/** Tall replies are drawn at a lower scale so the canvas stays within what browsers can allocate. */
export function jpegScale(height: number): number {
  return Math.min(2, Math.max(0.6, 16_000 / Math.max(1, height)));
}

export async function exportReply(format: ExportFormat, text: string | null | undefined, options: ExportOptions = {}): Promise<ExportResult> {
  const source = text ?? '';
  if (source.trim() === '') return { ok: false, error: 'empty' };
  const title = options.title?.trim() || replyTitle(source);
  const dark = options.dark ?? prefersDark();
  try {
    // Typeset formulas come from the cache the reply's view filled; only a reply exported before KaTeX
    // ever loaded waits for it (a wait would cost the print window its user gesture, so only then).
    if (format !== 'md' && mayContainMath(source) && !mathReady()) await loadMath();
    switch (format) {
      case 'md':
        await saveTextFile(exportFileName(title, 'md'), source, 'text/markdown;charset=utf-8');
        return { ok: true };
      case 'html':
        await saveTextFile(
          exportFileName(title, 'html'),
          buildExportHtml({ title, body: renderMarkdown(source), dark }),
          'text/html;charset=utf-8',
        );
        return { ok: true };
      case 'doc':
        await saveTextFile(exportFileName(title, 'doc'), buildWordHtml({ title, body: renderMarkdown(source) }), 'application/msword');
        return { ok: true };
      case 'pdf': {
        // The desktop's windows open no others: there the page prints from a hidden frame of its own. That
        // frame shares the page's content policy, which admits the app's own style sheets and no others, so
        // it takes KaTeX's sheet (and with it the fonts) from the app instead of the public copy.
        const inShell = isDesktopShell();
        const html = buildExportHtml({
          title,
          body: renderMarkdown(source),
          dark: false,
          autoPrint: true,
          selfPrint: !inShell,
          katexCss: inShell ? new URL(appKatexCss, document.baseURI).href : undefined,
        });
        return inShell ? printInFrame(html) : printWindow(html);
      }
      case 'jpg':
        return await exportJpeg(source, title, dark);
    }
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
}

// The page keeps the print window so a collector does not close it while the dialog is open.
let lastPrintWindow: Window | null = null;

function printWindow(html: string): ExportResult {
  const win = window.open('', '_blank');
  if (!win) return { ok: false, error: 'popup_blocked' };
  lastPrintWindow = win;
  win.document.open();
  win.document.write(html);
  win.document.close();
  return { ok: true };
}

/** @internal the print window of the last PDF export. */
export const printWindowForTest = () => lastPrintWindow;

// How long after its load the frame prints, as the print window's own script waits for its styles.
const PRINT_DELAY_MS = 120;
let printFrame: HTMLIFrameElement | null = null;

/**
 * Prints the document from a frame in the page, out of sight. The frame stays until the next export
 * replaces it: the print dialog reads it while open, and one small document costs nothing.
 */
function printInFrame(html: string): ExportResult {
  printFrame?.remove();
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  frame.setAttribute('data-vy-export', 'pdf');
  Object.assign(frame.style, { position: 'fixed', right: '0', bottom: '0', width: '0', height: '0', border: '0', opacity: '0', pointerEvents: 'none' });
  frame.addEventListener(
    'load',
    () => {
      const win = frame.contentWindow;
      if (!win) return;
      const print = () =>
        setTimeout(() => {
          if (!frame.isConnected) return;
          win.focus();
          win.print();
        }, PRINT_DELAY_MS);
      // Formulas are drawn in KaTeX's fonts, which load once laid out: printed before, they would fall back.
      const fonts = win.document.fonts as FontFaceSet | undefined;
      if (fonts) void fonts.ready.then(print, print);
      else print();
    },
    { once: true },
  );
  frame.srcdoc = html;
  document.body.appendChild(frame);
  printFrame = frame;
  return { ok: true };
}

function waitForImages(root: HTMLElement): Promise<void> {
  const pending = Array.from(root.querySelectorAll('img')).filter((img) => !img.complete);
  return Promise.all(
    pending.map(
      (img) =>
        new Promise<void>((resolve) => {
          const done = () => {
            clearTimeout(timer);
            resolve();
          };
          const timer = setTimeout(done, IMAGE_WAIT_MS);
          img.addEventListener('load', done, { once: true });
          img.addEventListener('error', done, { once: true });
        }),
    ),
  ).then(() => undefined);
}

function canvasToJpeg(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => {
    const fromDataUrl = () => {
      try {
        const url = canvas.toDataURL('image/jpeg', JPEG_QUALITY);
        const comma = url.indexOf(',');
        if (!url.startsWith('data:image/jpeg') || comma < 0) return resolve(null);
        const binary = atob(url.slice(comma + 1));
        const bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
        resolve(new Blob([bytes], { type: 'image/jpeg' }));
      } catch {
        resolve(null);
      }
    };
    if (typeof canvas.toBlob !== 'function') return fromDataUrl();
    canvas.toBlob((blob) => (blob ? resolve(blob) : fromDataUrl()), 'image/jpeg', JPEG_QUALITY);
  });
}

async function exportJpeg(source: string, title: string, dark: boolean): Promise<ExportResult> {
  const { default: html2canvas } = await import('html2canvas');
  const block = document.createElement('div');
  block.className = 'cq-md';
  block.setAttribute('data-vy-export', 'jpg');
  Object.assign(block.style, {
    position: 'absolute',
    left: '-100000px',
    top: '0',
    width: `${EXPORT_WIDTH}px`,
    padding: '32px 28px',
    boxSizing: 'content-box',
    fontSize: '14px',
    lineHeight: '1.8',
  });
  const themeRoot = document.querySelector('.cq-root') ?? document.documentElement;
  const computed = getComputedStyle(themeRoot);
  const palette = paletteFor(dark);
  for (const [name, member] of THEME_VARIABLES) block.style.setProperty(name, computed.getPropertyValue(name).trim() || palette[member]);
  block.style.background = 'var(--cq-bg)';
  block.style.color = 'var(--cq-text)';
  block.innerHTML = renderMarkdown(source);
  document.body.appendChild(block);
  try {
    await waitForImages(block);
    const height = Math.max(1, block.scrollHeight);
    const canvas = await html2canvas(block, {
      backgroundColor: computed.getPropertyValue('--cq-bg').trim() || palette.bg,
      scale: jpegScale(height),
      useCORS: true,
      logging: false,
      x: 0,
      y: 0,
      scrollX: 0,
      scrollY: 0,
      windowWidth: block.scrollWidth,
      windowHeight: height,
      // Only the block is drawn: the rest of the page need not be copied into the drawing's clone.
      ignoreElements: (el) => el !== block && !block.contains(el) && !el.contains(block) && el.tagName !== 'HEAD' && el.tagName !== 'STYLE' && el.tagName !== 'LINK',
    });
    const blob = await canvasToJpeg(canvas);
    if (!blob) return { ok: false, error: 'encode_failed' };
    await saveBlobFile(exportFileName(title, 'jpg'), blob);
    return { ok: true };
  } finally {
    block.remove();
  }
}
