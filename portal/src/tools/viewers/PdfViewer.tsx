// A PDF reader: placeholders for every page, canvases only for the pages near the current one.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets';
import { formatFileSize } from './fileKind';
import { loadPdfjs, openPdf, pdfSourceDescription, type PdfDocument, type PdfPage } from './pdfjs';
import { clamp, PDF_TOP_PAD, PDF_ZOOM_MAX, PDF_ZOOM_MIN, PDF_ZOOM_STEP, pdfAnchoredScrollTop, pdfFitWidthZoom } from './zoom';
import './viewers.css';

export interface PdfViewerProps {
  src: string;
  name: string;
  size?: number | null;
  active?: boolean;
  onDownload?: () => void;
}

/** Pages this far from the current one are drawn; the others stay placeholders. */
const DRAW_RADIUS = 2;
const PAGE_GAP = 12;

interface Size {
  w: number;
  h: number;
}

const rotated = (s: Size, rotation: number): Size => (rotation % 180 === 0 ? s : { w: s.h, h: s.w });

export function PdfViewer({ src, name, size, active = true, onDownload }: PdfViewerProps) {
  const labels = useLabels();
  const areaRef = useRef<HTMLDivElement>(null);
  const [doc, setDoc] = useState<PdfDocument | null>(null);
  const [base, setBase] = useState<Size | null>(null);
  const [pageSizes, setPageSizes] = useState<Record<number, Size>>({});
  const [failure, setFailure] = useState<{ message: string; source: string } | null>(null);
  const [zoom, setZoom] = useState(1);
  const [fit, setFit] = useState(true);
  const [rotation, setRotation] = useState(0);
  const [page, setPage] = useState(1);
  const [pageField, setPageField] = useState('1');
  const pendingScroll = useRef<number | null>(null);
  const state = useRef({ zoom, fit, rotation, base });
  state.current = { zoom, fit, rotation, base };

  useEffect(() => {
    setDoc(null);
    setBase(null);
    setPageSizes({});
    setFailure(null);
    setFit(true);
    setRotation(0);
    setPage(1);
    let cancelled = false;
    let opened: { destroy: () => void } | null = null;
    let loaded: PdfDocument | null = null;
    const source = pdfSourceDescription(src);
    loadPdfjs()
      .then(async (lib) => {
        if (cancelled) return;
        const opening = openPdf(lib, src);
        opened = opening;
        const d = await opening.promise;
        loaded = d;
        const first = await d.getPage(1);
        const vp = first.getViewport({ scale: 1 });
        if (cancelled) return;
        setBase({ w: vp.width, h: vp.height });
        setDoc(d);
      })
      .catch((e: unknown) => {
        if (cancelled) return;
        const message = e instanceof Error ? e.message : String(e);
        console.error(`[pdf] 加载失败（${source}）：${message}`);
        setFailure({ message, source });
      });
    return () => {
      cancelled = true;
      opened?.destroy();
      void loaded?.destroy();
    };
  }, [src]);

  const fitWidth = useCallback(() => {
    const area = areaRef.current;
    const b = state.current.base;
    if (!area || !b) return;
    setZoom(pdfFitWidthZoom(area.clientWidth, b.w, b.h, state.current.rotation));
    setFit(true);
  }, []);

  useLayoutEffect(() => {
    if (base && fit) fitWidth();
  }, [base, fit, rotation, fitWidth]);

  useEffect(() => {
    const area = areaRef.current;
    if (!area || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (state.current.fit) fitWidth();
    });
    observer.observe(area);
    return () => observer.disconnect();
  }, [fitWidth, doc]);

  /** Zooms keeping the content under anchorY (from the area's top; the middle when none) in place. */
  const zoomTo = useCallback((next: number, anchorY?: number) => {
    const area = areaRef.current;
    const old = state.current.zoom;
    const z = clamp(next, PDF_ZOOM_MIN, PDF_ZOOM_MAX);
    if (Math.abs(z - old) < 0.0005) return;
    if (area) pendingScroll.current = pdfAnchoredScrollTop(area.scrollTop, anchorY ?? area.clientHeight / 2, old, z);
    setFit(false);
    setZoom(z);
  }, []);

  useLayoutEffect(() => {
    if (pendingScroll.current === null || !areaRef.current) return;
    areaRef.current.scrollTop = Math.max(0, pendingScroll.current);
    pendingScroll.current = null;
  }, [zoom]);

  useEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey && !e.metaKey) return;
      e.preventDefault();
      const r = area.getBoundingClientRect();
      const factor = e.deltaY < 0 ? PDF_ZOOM_STEP : 1 / PDF_ZOOM_STEP;
      zoomTo(state.current.zoom * factor, e.clientY - r.top);
    };
    area.addEventListener('wheel', onWheel, { passive: false });
    return () => area.removeEventListener('wheel', onWheel);
  }, [zoomTo, doc]);

  const pageCount = doc?.numPages ?? 0;
  const pageEl = (n: number) => areaRef.current?.querySelector<HTMLElement>(`[data-page="${n}"]`) ?? null;

  const goToPage = (n: number) => {
    if (!pageCount) return;
    const target = clamp(Math.round(n), 1, pageCount);
    const el = pageEl(target);
    if (el && areaRef.current) areaRef.current.scrollTop = el.offsetTop - PDF_TOP_PAD;
    setPage(target);
  };

  const scrollFrame = useRef(0);
  const onScroll = () => {
    if (scrollFrame.current) return;
    scrollFrame.current = requestAnimationFrame(() => {
      scrollFrame.current = 0;
      const area = areaRef.current;
      if (!area || !pageCount) return;
      const line = area.scrollTop + area.clientHeight * 0.35;
      let current = 1;
      for (let n = 1; n <= pageCount; n++) {
        const el = pageEl(n);
        if (el && el.offsetTop <= line) current = n;
        else break;
      }
      setPage(current);
    });
  };
  useEffect(() => () => cancelAnimationFrame(scrollFrame.current), []);
  useEffect(() => setPageField(String(page)), [page]);

  const rotate = () => setRotation((r) => (r + 90) % 360);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if ((e.target as HTMLElement).tagName === 'INPUT') return;
    let handled = true;
    if (e.key === 'ArrowRight' || e.key === 'PageDown') goToPage(page + 1);
    else if (e.key === 'ArrowLeft' || e.key === 'PageUp') goToPage(page - 1);
    else if (e.key === '+' || e.key === '=') zoomTo(zoom * PDF_ZOOM_STEP);
    else if (e.key === '-' || e.key === '_') zoomTo(zoom / PDF_ZOOM_STEP);
    else if (e.key === '0') fitWidth();
    else if (e.key === 'r' || e.key === 'R') rotate();
    else handled = false;
    if (handled) e.preventDefault();
  };

  const commitPageField = () => {
    const n = Number.parseInt(pageField, 10);
    if (Number.isFinite(n) && n >= 1) goToPage(n);
    else setPageField(String(page));
  };

  const onPageSize = useCallback((n: number, s: Size) => {
    setPageSizes((m) => (m[n] && m[n].w === s.w && m[n].h === s.h ? m : { ...m, [n]: s }));
  }, []);

  if (failure) {
    return (
      <div className="fv-pdf">
        <div className="fv-notice fv-error" role="alert" title={`${failure.message}\n${failure.source}`}>
          <div>{labels.pdfLoadFailed}</div>
          {size != null && size > 0 && <div className="fv-muted">{formatFileSize(size)}</div>}
          {onDownload && (
            <button type="button" className="fv-button" onClick={onDownload}>
              <Icon name="download" size={14} /> {labels.downloadFile}
            </button>
          )}
        </div>
      </div>
    );
  }

  const pages: JSX.Element[] = [];
  for (let n = 1; n <= pageCount; n++) {
    const s = rotated(pageSizes[n] ?? base!, rotation);
    const near = Math.abs(n - page) <= DRAW_RADIUS;
    pages.push(
      <div key={n} className="fv-pdf-page" data-page={n} style={{ width: s.w * zoom, height: s.h * zoom }}>
        {near && active && doc && <PdfPageCanvas doc={doc} n={n} zoom={zoom} rotation={rotation} onSize={onPageSize} />}
      </div>,
    );
  }

  return (
    <div className="fv-pdf">
      <div className="fv-toolbar">
        <span className="fv-pdf-name" title={name}>
          {name}
        </span>
        {size != null && size > 0 && <span className="fv-muted">{formatFileSize(size)}</span>}
        <span className="fv-spacer" />
        <button type="button" className="fv-tool" title={labels.pdfPrevPage} aria-label={labels.pdfPrevPage} disabled={page <= 1} onClick={() => goToPage(page - 1)}>
          ‹
        </button>
        <input
          className="fv-page-field"
          aria-label={labels.pdfPageLabel}
          value={pageField}
          onChange={(e) => setPageField(e.target.value.replace(/\D/g, '').slice(0, 5))}
          onKeyDown={(e) => {
            if (e.key === 'Enter') commitPageField();
          }}
          onBlur={commitPageField}
        />
        <span className="fv-muted">/ {pageCount || '–'}</span>
        <button type="button" className="fv-tool" title={labels.pdfNextPage} aria-label={labels.pdfNextPage} disabled={page >= pageCount} onClick={() => goToPage(page + 1)}>
          ›
        </button>
        <button type="button" className="fv-tool" title={labels.pdfZoomOut} aria-label={labels.pdfZoomOut} disabled={zoom <= PDF_ZOOM_MIN} onClick={() => zoomTo(zoom / PDF_ZOOM_STEP)}>
          <Icon name="zoomOut" size={15} />
        </button>
        <button type="button" className="fv-tool fv-tool-text" data-testid="pdf-zoom" title={labels.pdfFitWidth} onClick={fitWidth}>
          {Math.round(zoom * 100)}%
        </button>
        <button type="button" className="fv-tool" title={labels.pdfZoomIn} aria-label={labels.pdfZoomIn} disabled={zoom >= PDF_ZOOM_MAX} onClick={() => zoomTo(zoom * PDF_ZOOM_STEP)}>
          <Icon name="zoomIn" size={15} />
        </button>
        <button type="button" className="fv-tool" title={labels.pdfFitWidth} aria-label={labels.pdfFitWidth} aria-pressed={fit} onClick={fitWidth}>
          <Icon name="expand" size={15} />
        </button>
        <button type="button" className="fv-tool" title={labels.pdfRotate} aria-label={labels.pdfRotate} onClick={rotate}>
          <Icon name="rotateRight" size={15} />
        </button>
        {onDownload && (
          <button type="button" className="fv-tool" title={labels.downloadFile} aria-label={labels.downloadFile} onClick={onDownload}>
            <Icon name="download" size={15} />
          </button>
        )}
      </div>
      <div ref={areaRef} className="fv-pdf-area" tabIndex={0} onScroll={onScroll} onKeyDown={onKeyDown}>
        {!doc ? (
          <div className="fv-notice">
            <span className="fv-spin" aria-hidden="true" />
            {labels.pdfLoading}
          </div>
        ) : (
          <div className="fv-pdf-pages" style={{ paddingTop: PDF_TOP_PAD, gap: PAGE_GAP }}>
            {pages}
          </div>
        )}
      </div>
    </div>
  );
}

function PdfPageCanvas({
  doc,
  n,
  zoom,
  rotation,
  onSize,
}: {
  doc: PdfDocument;
  n: number;
  zoom: number;
  rotation: number;
  onSize: (n: number, s: Size) => void;
}) {
  const ref = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    let cancelled = false;
    let task: ReturnType<PdfPage['render']> | null = null;
    void doc
      .getPage(n)
      .then((p) => {
        if (cancelled) return;
        const one = p.getViewport({ scale: 1 });
        onSize(n, { w: one.width, h: one.height });
        const dpr = Math.min(window.devicePixelRatio || 1, 2);
        const viewport = p.getViewport({ scale: zoom * dpr, rotation });
        const canvas = ref.current;
        const ctx = canvas?.getContext('2d');
        if (!canvas || !ctx) return;
        canvas.width = Math.floor(viewport.width);
        canvas.height = Math.floor(viewport.height);
        canvas.style.width = `${viewport.width / dpr}px`;
        canvas.style.height = `${viewport.height / dpr}px`;
        task = p.render({ canvasContext: ctx, viewport });
        return task.promise.then(() => {
          if (!cancelled) canvas.dataset.drawn = 'true';
        });
      })
      .catch((e: unknown) => {
        if (cancelled || (e instanceof Error && e.name === 'RenderingCancelledException')) return;
        console.error(`[pdf] 第 ${n} 页渲染失败`, e);
      });
    return () => {
      cancelled = true;
      task?.cancel();
    };
  }, [doc, n, zoom, rotation, onSize]);
  return <canvas ref={ref} className="fv-pdf-canvas" />;
}
