// An image on a stage: fit on load, zoom by buttons, wheel and pinch about the pointer, drag, rotate.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets';
import { anchoredOffset, clamp, fitZoom, IMAGE_ZOOM_MAX, IMAGE_ZOOM_MIN, IMAGE_ZOOM_STEP, wheelZoomFactor, type Point } from './zoom';
import './viewers.css';

export interface ImageViewerProps {
  src: string;
  alt?: string;
  onEdit?: () => void;
}

interface View {
  zoom: number;
  offset: Point;
  fit: boolean;
  rotation: number;
}

export function ImageViewer({ src, alt = '', onEdit }: ImageViewerProps) {
  const labels = useLabels();
  const stageRef = useRef<HTMLDivElement>(null);
  const [natural, setNatural] = useState<{ w: number; h: number } | null>(null);
  const [failed, setFailed] = useState(false);
  const [view, setView] = useState<View>({ zoom: 1, offset: { x: 0, y: 0 }, fit: true, rotation: 0 });
  const viewRef = useRef(view);
  viewRef.current = view;

  useEffect(() => {
    setNatural(null);
    setFailed(false);
  }, [src]);

  const fitValue = useCallback(
    (rotation: number) => {
      const stage = stageRef.current;
      if (!stage || !natural) return 1;
      return fitZoom(stage.clientWidth, stage.clientHeight, natural.w, natural.h, rotation);
    },
    [natural],
  );

  const refit = useCallback(
    (rotation = viewRef.current.rotation) => setView({ zoom: fitValue(rotation), offset: { x: 0, y: 0 }, fit: true, rotation }),
    [fitValue],
  );

  useLayoutEffect(() => {
    if (natural) refit(0);
  }, [natural, refit]);

  useEffect(() => {
    const stage = stageRef.current;
    if (!stage || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (viewRef.current.fit) refit();
    });
    observer.observe(stage);
    return () => observer.disconnect();
  }, [refit]);

  /** Sets a zoom about an anchor relative to the stage centre (the centre when none). */
  const zoomTo = useCallback((next: number, anchor: Point = { x: 0, y: 0 }) => {
    setView((v) => {
      const z = clamp(next, IMAGE_ZOOM_MIN, IMAGE_ZOOM_MAX);
      if (Math.abs(z - v.zoom) < 0.0001) return v;
      return { ...v, zoom: z, fit: false, offset: anchoredOffset(v.offset, anchor, v.zoom, z) };
    });
  }, []);

  const anchorOf = (clientX: number, clientY: number): Point => {
    const r = stageRef.current!.getBoundingClientRect();
    return { x: clientX - (r.left + r.width / 2), y: clientY - (r.top + r.height / 2) };
  };

  // Wheel zoom: a native listener, since React's wheel listeners are passive and cannot keep the page still.
  useEffect(() => {
    const stage = stageRef.current;
    if (!stage) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const v = viewRef.current;
      zoomTo(v.zoom * wheelZoomFactor(e.deltaY), anchorOf(e.clientX, e.clientY));
    };
    stage.addEventListener('wheel', onWheel, { passive: false });
    return () => stage.removeEventListener('wheel', onWheel);
  }, [zoomTo]);

  // Pointers: one drags, two pinch about their starting midpoint and carry the image with the midpoint.
  const pointers = useRef(new Map<number, Point>());
  const gesture = useRef<{ kind: 'drag'; start: Point; offset: Point } | { kind: 'pinch'; dist: number; mid: Point; zoom: number; offset: Point } | null>(null);

  const startGesture = () => {
    const pts = [...pointers.current.values()];
    const v = viewRef.current;
    if (pts.length >= 2) {
      const [a, b] = pts;
      const mid = anchorOf((a.x + b.x) / 2, (a.y + b.y) / 2);
      gesture.current = { kind: 'pinch', dist: Math.hypot(a.x - b.x, a.y - b.y) || 1, mid, zoom: v.zoom, offset: v.offset };
    } else if (pts.length === 1) {
      gesture.current = { kind: 'drag', start: pts[0], offset: v.offset };
    } else gesture.current = null;
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    pointers.current.set(e.pointerId, { x: e.clientX, y: e.clientY });
    startGesture();
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!pointers.current.has(e.pointerId)) return;
    pointers.current.set(e.pointerId, { x: e.clientX, y: e.clientY });
    const g = gesture.current;
    if (!g) return;
    if (g.kind === 'drag') {
      const p = pointers.current.get(e.pointerId)!;
      setView((v) => ({ ...v, fit: false, offset: { x: g.offset.x + p.x - g.start.x, y: g.offset.y + p.y - g.start.y } }));
      return;
    }
    const [a, b] = [...pointers.current.values()];
    const z = clamp((g.zoom * Math.hypot(a.x - b.x, a.y - b.y)) / g.dist, IMAGE_ZOOM_MIN, IMAGE_ZOOM_MAX);
    const mid = anchorOf((a.x + b.x) / 2, (a.y + b.y) / 2);
    const o = anchoredOffset(g.offset, g.mid, g.zoom, z);
    setView((v) => ({ ...v, fit: false, zoom: z, offset: { x: o.x + mid.x - g.mid.x, y: o.y + mid.y - g.mid.y } }));
  };
  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!pointers.current.delete(e.pointerId)) return;
    startGesture();
  };

  const onDoubleClick = () => {
    const f = fitValue(view.rotation);
    if (Math.abs(view.zoom - f) < 0.01) zoomTo(f * 2);
    else refit();
  };

  const rotate = (by: number) => refit((((view.rotation + by) % 360) + 360) % 360);

  const { zoom, offset, rotation } = view;
  return (
    <div className="fv-image">
      <div className="fv-toolbar">
        <button type="button" className="fv-tool" title={labels.imageZoomOut} aria-label={labels.imageZoomOut} onClick={() => zoomTo(zoom / IMAGE_ZOOM_STEP)}>
          <Icon name="zoomOut" size={15} />
        </button>
        <span className="fv-zoom-text" data-testid="image-zoom">{Math.round(zoom * 100)}%</span>
        <button type="button" className="fv-tool" title={labels.imageZoomIn} aria-label={labels.imageZoomIn} onClick={() => zoomTo(zoom * IMAGE_ZOOM_STEP)}>
          <Icon name="zoomIn" size={15} />
        </button>
        <button type="button" className="fv-tool" title={labels.imageRotateLeft} aria-label={labels.imageRotateLeft} onClick={() => rotate(-90)}>
          <Icon name="rotateLeft" size={15} />
        </button>
        <button type="button" className="fv-tool" title={labels.imageRotateRight} aria-label={labels.imageRotateRight} onClick={() => rotate(90)}>
          <Icon name="rotateRight" size={15} />
        </button>
        <button type="button" className="fv-tool" title={labels.imageFit} aria-label={labels.imageFit} aria-pressed={view.fit} onClick={() => refit()}>
          <Icon name="expand" size={15} />
        </button>
        <button
          type="button"
          className="fv-tool fv-tool-text"
          title={labels.imageActual}
          aria-label={labels.imageActual}
          onClick={() => setView((v) => ({ ...v, zoom: 1, offset: { x: 0, y: 0 }, fit: false }))}
        >
          1:1
        </button>
        {onEdit && (
          <button type="button" className="fv-tool" title={labels.imageEdit} aria-label={labels.imageEdit} onClick={onEdit}>
            <Icon name="edit" size={15} />
          </button>
        )}
      </div>
      <div
        ref={stageRef}
        className="fv-image-stage"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onDoubleClick={onDoubleClick}
      >
        {failed ? (
          <div className="fv-notice fv-error">{labels.fileLoadFailed}</div>
        ) : (
          <>
            {!natural && <div className="fv-notice">…</div>}
            <img
              src={src}
              alt={alt}
              draggable={false}
              className="fv-image-img"
              data-rotation={rotation}
              style={{
                visibility: natural ? 'visible' : 'hidden',
                transform: `translate(-50%, -50%) translate(${offset.x}px, ${offset.y}px) scale(${zoom}) rotate(${rotation}deg)`,
              }}
              onLoad={(e) => setNatural({ w: e.currentTarget.naturalWidth, h: e.currentTarget.naturalHeight })}
              onError={() => setFailed(true)}
            />
          </>
        )}
      </div>
    </div>
  );
}
