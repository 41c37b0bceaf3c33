// The side panel's width: stored per node, clamped to the workbench, dragged on the resizer.

import { useEffect, useRef, useState } from 'react';
import { readStored, writeStored } from '../chat/storage';
import { clampPanelWidth, initialPanelWidth } from './layout';
import { consoleKeys } from './storageKeys';

export function usePanelWidth(node: string) {
  const workbenchRef = useRef<HTMLDivElement>(null);
  const [workbenchWidth, setWorkbenchWidth] = useState<number | null>(null);
  const [width, setWidth] = useState(() => initialPanelWidth(readStored(consoleKeys.panelWidth(node))));
  const shownWidth = clampPanelWidth(width, workbenchWidth);
  useEffect(() => {
    const el = workbenchRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWorkbenchWidth(el.clientWidth || null));
    observer.observe(el);
    return () => observer.disconnect();
  });
  const storeWidth = (w: number) => {
    setWidth(w);
    writeStored(consoleKeys.panelWidth(node), String(Math.round(w)));
  };
  const startResize = (e: React.PointerEvent<HTMLDivElement>) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    const startX = e.clientX;
    const startWidth = shownWidth;
    let last = startWidth;
    document.body.classList.add('cq-resizing');
    const move = (ev: PointerEvent) => {
      if (!Number.isFinite(ev.clientX)) return;
      last = clampPanelWidth(startWidth + ev.clientX - startX, workbenchRef.current?.clientWidth || null);
      setWidth(last);
    };
    const up = () => {
      document.body.classList.remove('cq-resizing');
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      storeWidth(last);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  return { workbenchRef, shownWidth, storeWidth, startResize };
}
