// The source editor's scrolling: the highlight, match and gutter layers follow the text area's (or a large
// text's scroller's) scroll at once, and the rows in view follow a frame later.

import { useLayoutEffect, useRef, useState, type RefObject } from 'react';

export function useEditorScroll(areaRef: RefObject<HTMLTextAreaElement>, windowed: boolean) {
  // The layers follow the text area's scroll at once (in the scroll event, before the frame is drawn), so
  // they never trail it by a frame; the rows in view (a state) may follow a frame later.
  const [view, setView] = useState({ top: 0, height: 600 });
  const bodyRef = useRef<HTMLDivElement>(null);
  const scrollerRef = useRef<HTMLDivElement>(null);
  const scrollBox = () => scrollerRef.current ?? areaRef.current;
  // The last scroll position seen. Renders reuse it rather than read it, since reading the text area's
  // scroll right after its value changed would force a layout in the middle of the keystroke.
  const scrolled = useRef({ top: 0, left: 0 });
  // A window just placed around the caret stays until the view has caught up with the caret's scroll.
  const holdWindow = useRef(false);
  const applyScroll = (read = true) => {
    const el = scrollBox();
    const body = bodyRef.current;
    if (!el || !body) return;
    if (read) scrolled.current = { top: el.scrollTop, left: el.scrollLeft };
    const { top, left } = scrolled.current;
    body.querySelectorAll<HTMLElement>('.cq-code-layer').forEach((layer) => {
      layer.style.transform = `translate(${-left}px, ${-top}px)`;
    });
    body.querySelectorAll<HTMLElement>('.cq-gutter-inner').forEach((inner) => {
      inner.style.transform = `translateY(${-top}px)`;
    });
  };
  useLayoutEffect(() => applyScroll(false));
  const scrollFrame = useRef(0);
  const syncView = () => {
    applyScroll();
    const el = scrollBox();
    holdWindow.current = false;
    if (el) setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
  };
  const onScroll = () => {
    applyScroll();
    if (scrollFrame.current) return;
    scrollFrame.current = requestAnimationFrame(() => {
      scrollFrame.current = 0;
      syncView();
    });
  };
  useLayoutEffect(() => {
    syncView();
    return () => cancelAnimationFrame(scrollFrame.current);
    // Measures once mounted (and when the scrolling element changes); later sizes arrive with scrolling or a resize.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [windowed]);
  useLayoutEffect(() => {
    const el = scrollBox();
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => syncView());
    observer.observe(el);
    return () => observer.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [windowed]);

  return { view, bodyRef, scrollerRef, scrollBox, scrolled, holdWindow, syncView, onScroll };
}

export type EditorScroll = ReturnType<typeof useEditorScroll>;
