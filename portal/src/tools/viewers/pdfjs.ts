// pdf.js, loaded on first use. Its worker file is set once per page; embedded code in documents is never
// evaluated (isEvalSupported false), so a crafted font program cannot run script in the app's origin.

import type * as PdfjsModule from 'pdfjs-dist';

export type Pdfjs = typeof PdfjsModule;
export type PdfDocument = PdfjsModule.PDFDocumentProxy;
export type PdfPage = PdfjsModule.PDFPageProxy;

let loading: Promise<Pdfjs> | null = null;

export function loadPdfjs(): Promise<Pdfjs> {
  if (!loading) {
    loading = Promise.all([import('pdfjs-dist'), import('pdfjs-dist/build/pdf.worker.min.mjs?worker&url')]).then(([lib, worker]) => {
      if (!lib.GlobalWorkerOptions.workerSrc) lib.GlobalWorkerOptions.workerSrc = worker.default;
      return lib;
    });
    // A failed load (a chunk that did not arrive) may be tried again later.
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

function dataUrlBytes(src: string): Uint8Array | null {
  const comma = src.indexOf(',');
  if (!src.startsWith('data:') || comma < 0) return null;
  const meta = src.slice(5, comma);
  const body = src.slice(comma + 1);
  if (!/;base64$/i.test(meta)) return new TextEncoder().encode(decodeURIComponent(body));
  const binary = atob(body);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Opens a document from a URL or a data URL; `destroy` cancels the loading or releases the document. */
export function openPdf(lib: Pdfjs, src: string): { promise: Promise<PdfDocument>; destroy: () => void } {
  const bytes = dataUrlBytes(src);
  const task = lib.getDocument({
    ...(bytes ? { data: bytes } : { url: src }),
    isEvalSupported: false,
  });
  return { promise: task.promise, destroy: () => void task.destroy() };
}

/** How the viewer names a source in its failure messages, without the link's ticket. */
export function pdfSourceDescription(src: string): string {
  if (src.startsWith('data:')) return `data URL（${Math.floor(src.length / 1024)}KB base64，不经网络）`;
  try {
    const url = new URL(src);
    return url.origin + url.pathname + (url.search ? '?<票据>' : '');
  } catch {
    return '无法解析的地址';
  }
}
