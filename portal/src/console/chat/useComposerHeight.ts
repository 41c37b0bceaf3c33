// The height the user gives the composer by dragging the bar above it, kept across sessions.

import { useCallback, useEffect, useRef, useState, type PointerEvent, type RefObject } from 'react';
import { COMPOSER_HEIGHT_KEY, readStored, removeStored, writeStored } from './storage';

export const MIN_COMPOSER_PX = 120;
const TIMELINE_MIN_PX = 120;
const MOVE_THRESHOLD_PX = 2;

/** The stored height: a number from 120, to the nearest pixel; anything else means automatic. */
export function parseComposerHeight(raw: string | null): number | null {
  if (raw === null || raw.trim() === '') return null;
  const n = Number(raw);
  return Number.isFinite(n) && n >= MIN_COMPOSER_PX ? Math.round(n) : null;
}

export const clampComposerHeight = (h: number, max: number) => Math.round(Math.max(MIN_COMPOSER_PX, Math.min(h, max)));

interface Drag {
  pointerId: number;
  startY: number;
  startHeight: number;
  max: number;
  moved: boolean;
  height: number;
}

export function useComposerHeight(composerRef: RefObject<HTMLElement | null>, timelineRef: RefObject<HTMLElement | null>, onLive?: () => void) {
  const [height, setHeight] = useState<number | null>(() => parseComposerHeight(readStored(COMPOSER_HEIGHT_KEY)));
  const drag = useRef<Drag | null>(null);
  const heightRef = useRef(height);
  heightRef.current = height;

  const maxHeight = useCallback((current: number) => {
    const composer = composerRef.current?.offsetHeight ?? current;
    const timeline = timelineRef.current?.offsetHeight ?? 0;
    return Math.max(current, composer + timeline - TIMELINE_MIN_PX);
  }, [composerRef, timelineRef]);

  const onPointerDown = (e: PointerEvent<HTMLElement>) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    const start = composerRef.current?.offsetHeight || heightRef.current || MIN_COMPOSER_PX;
    drag.current = { pointerId: e.pointerId, startY: e.clientY, startHeight: start, max: maxHeight(start), moved: false, height: start };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: PointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    const up = d.startY - e.clientY;
    if (!d.moved && Math.abs(up) < MOVE_THRESHOLD_PX) return;
    if (!d.moved) document.body.classList.add('cq-resizing-h');
    d.moved = true;
    d.height = clampComposerHeight(d.startHeight + up, d.max);
    setHeight(d.height);
    onLive?.();
  };
  const end = (e: PointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    drag.current = null;
    document.body.classList.remove('cq-resizing-h');
    if (d.moved) writeStored(COMPOSER_HEIGHT_KEY, String(d.height));
  };
  const onDoubleClick = () => {
    removeStored(COMPOSER_HEIGHT_KEY);
    setHeight(null);
  };

  // A smaller window clamps the kept height again (without storing it).
  useEffect(() => {
    const onResize = () => {
      const h = heightRef.current;
      if (h !== null) setHeight(clampComposerHeight(h, maxHeight(MIN_COMPOSER_PX)));
    };
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      document.body.classList.remove('cq-resizing-h');
    };
  }, [maxHeight]);

  return { height, bar: { onPointerDown, onPointerMove, onPointerUp: end, onPointerCancel: end, onDoubleClick } };
}
