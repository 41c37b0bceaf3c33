// The floating outline over the preview: click a heading to go there, drag the panel out of the way, fold
// it into a small round button.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useLabels } from '../../ui/labels';
import { Icon } from '../../ui/widgets';
import type { OutlineEntry } from './outline';

const DRAG_THRESHOLD = 4;

export interface OutlineProps {
  entries: readonly OutlineEntry[];
  active: number;
  /** The preview pane the panel floats in and stays inside. */
  pane: HTMLElement | null;
  onPick: (entry: OutlineEntry) => void;
}

/** A position kept inside the pane. */
export function clampPosition(x: number, y: number, paneW: number, paneH: number, w: number, h: number) {
  return { x: Math.max(0, Math.min(x, paneW - w)), y: Math.max(0, Math.min(y, paneH - h)) };
}

export function Outline({ entries, active, pane, onPick }: OutlineProps) {
  const labels = useLabels();
  const [hidden, setHidden] = useState(false);
  const [pos, setPos] = useState<{ x: number; y: number } | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const drag = useRef<{ id: number; sx: number; sy: number; ox: number; oy: number; moved: boolean } | null>(null);
  const justDragged = useRef(false);
  const minLevel = Math.min(...entries.map((e) => e.level));

  const clamp = (x: number, y: number) => {
    const el = box.current;
    if (!pane || !el) return { x, y };
    return clampPosition(x, y, pane.clientWidth, pane.clientHeight, el.offsetWidth, el.offsetHeight);
  };

  // The pane may shrink under the panel.
  useEffect(() => {
    if (!pane || typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setPos((p) => (p ? clamp(p.x, p.y) : p)));
    ro.observe(pane);
    return () => ro.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pane]);

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    const el = box.current;
    if (!el || !pane) return;
    const r = el.getBoundingClientRect();
    const p = pane.getBoundingClientRect();
    drag.current = { id: e.pointerId, sx: e.clientX, sy: e.clientY, ox: r.left - p.left, oy: r.top - p.top, moved: false };
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    const dx = e.clientX - d.sx;
    const dy = e.clientY - d.sy;
    if (!d.moved && Math.abs(dx) < DRAG_THRESHOLD && Math.abs(dy) < DRAG_THRESHOLD) return;
    if (!d.moved) {
      d.moved = true;
      box.current?.setPointerCapture?.(e.pointerId);
    }
    setPos(clamp(d.ox + dx, d.oy + dy));
  };
  const onPointerUp = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    drag.current = null;
    // The click that ends a drag must not pick a heading.
    justDragged.current = d.moved;
  };
  const guardClick = (action: () => void) => () => {
    if (justDragged.current) {
      justDragged.current = false;
      return;
    }
    action();
  };

  const style = pos ? { left: pos.x, top: pos.y, right: 'auto' } : undefined;
  const handlers = { onPointerDown, onPointerMove, onPointerUp, onPointerCancel: onPointerUp };

  if (hidden)
    return (
      <div ref={box} className="mde-toc mde-toc-folded" style={style} {...handlers}>
        <button type="button" className="mde-toc-show" title={labels.mdTocShow} aria-label={labels.mdTocShow} onClick={guardClick(() => setHidden(false))}>
          <Icon name="list" size={14} />
        </button>
      </div>
    );

  return (
    <div ref={box} className="mde-toc" style={style} {...handlers} data-testid="md-outline">
      <div className="mde-toc-head">
        <span>{labels.mdToc}</span>
        <button type="button" className="mde-toc-hide" title={labels.mdTocHide} aria-label={labels.mdTocHide} onClick={guardClick(() => setHidden(true))}>
          <Icon name="collapse" size={12} />
        </button>
      </div>
      <ol className="mde-toc-list">
        {entries.map((entry, i) => (
          <li key={`${entry.line}:${i}`}>
            <button
              type="button"
              className={i === active ? 'mde-toc-item mde-toc-active' : 'mde-toc-item'}
              style={{ paddingLeft: 6 + 10 * (entry.level - minLevel) }}
              onClick={guardClick(() => onPick(entry))}
            >
              {entry.text}
            </button>
          </li>
        ))}
      </ol>
    </div>
  );
}
