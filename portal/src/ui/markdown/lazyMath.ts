import { runWhenIdle } from './idleWork';
import { prepareFormula, typesetFormula } from './mathSupport';

// Typesetting is most of the cost of a long reply with formulas. A view renders with its formulas left
// pending; those on screen are put in place before the first paint (so nothing in sight changes), the
// others are typeset into the formula cache in idle time after it, nearest first, and put in place from
// there when they come within reach of the scroll area, so scrolling costs only their markup.

/** How far outside the scroll area a formula is typeset ahead, so scrolling rarely meets a pending one. */
const AHEAD_PX = 800;

const noop = () => {};

function scrollAreaOf(el: HTMLElement): HTMLElement | null {
  for (let node = el.parentElement; node && node !== document.body; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return node;
  }
  return null;
}

/**
 * Where the content in sight sits, to hold it in place while formulas above it are typeset (they are
 * usually taller than their source). Browsers do that by themselves unless the scroll area turned it off
 * (overflow-anchor: none, as a chat that follows its newest message does). The anchor is the first
 * top-level block of the view reaching into sight, or the view's end when all of it is above.
 */
function anchorOf(root: HTMLElement, area: HTMLElement | null): (() => number) | null {
  if (!area || getComputedStyle(area).overflowAnchor !== 'none') return null;
  const top = area.getBoundingClientRect().top;
  if (root.getBoundingClientRect().bottom <= top) return () => root.getBoundingClientRect().bottom;
  const blocks = root.children;
  let lo = 0;
  let hi = blocks.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (blocks[mid].getBoundingClientRect().bottom > top) hi = mid;
    else lo = mid + 1;
  }
  const block = blocks[lo];
  return block ? () => block.getBoundingClientRect().top : null;
}

function typesetKeepingPlace(root: HTMLElement, area: HTMLElement | null, formulas: HTMLElement[]): void {
  const anchor = anchorOf(root, area);
  const before = anchor?.() ?? 0;
  for (const el of formulas) typesetFormula(el);
  const shift = anchor ? anchor() - before : 0;
  if (shift && area) area.scrollTop += shift;
}

/** Typesets the pending formulas under `root` now or as they come near; returns the stop function. */
export function typesetPendingMath(root: HTMLElement): () => void {
  const pending = Array.from(root.querySelectorAll<HTMLElement>('.cq-math-pending'));
  if (pending.length === 0) return noop;
  if (typeof IntersectionObserver === 'undefined') {
    for (const el of pending) typesetFormula(el);
    return noop;
  }

  const area = scrollAreaOf(root);
  const band = area ? area.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
  // Measure all first, then change: one layout instead of one per formula.
  const rects = pending.map((el) => el.getBoundingClientRect());
  const now: HTMLElement[] = [];
  // With the distance to the scroll area: the nearest are the next to come into sight.
  const later: Array<{ el: HTMLElement; distance: number }> = [];
  pending.forEach((el, i) => {
    const r = rects[i];
    const laidOut = r.width > 0 || r.height > 0;
    if (laidOut && r.bottom >= band.top - AHEAD_PX && r.top <= band.bottom + AHEAD_PX) now.push(el);
    else later.push({ el, distance: !laidOut ? Infinity : r.top > band.bottom ? r.top - band.bottom : band.top - r.bottom });
  });
  if (now.length > 0) typesetKeepingPlace(root, area, now);
  if (later.length === 0) return noop;

  const queue = later.sort((a, b) => a.distance - b.distance).map(({ el }) => el);
  let next = 0;
  const stopIdle = runWhenIdle((timeLeft) => {
    do {
      const el = queue[next++];
      if (el?.isConnected && el.classList.contains('cq-math-pending')) prepareFormula(el);
    } while (next < queue.length && timeLeft() > 1);
    return next < queue.length;
  });

  const observer = new IntersectionObserver(
    (entries) => {
      const near = entries.filter((entry) => entry.isIntersecting).map((entry) => entry.target as HTMLElement);
      for (const el of near) observer.unobserve(el);
      if (near.length > 0) typesetKeepingPlace(root, area, near);
    },
    { root: area, rootMargin: `${AHEAD_PX}px 0px` },
  );
  for (const el of queue) observer.observe(el);
  return () => {
    stopIdle();
    observer.disconnect();
  };
}
