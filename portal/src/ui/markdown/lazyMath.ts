import { typesetFormula } from './mathSupport';

// Typesetting is most of the cost of a long reply with formulas. A view renders with the formulas it has
// not typeset before left pending; those on screen are typeset before the first paint (so nothing in
// sight changes), the others when they come within reach of the scroll area.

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
  const later: HTMLElement[] = [];
  pending.forEach((el, i) => {
    const r = rects[i];
    const laidOut = r.width > 0 || r.height > 0;
    if (laidOut && r.bottom >= band.top - AHEAD_PX && r.top <= band.bottom + AHEAD_PX) typesetFormula(el);
    else later.push(el);
  });
  if (later.length === 0) return noop;

  const observer = new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        observer.unobserve(entry.target);
        typesetFormula(entry.target as HTMLElement);
      }
    },
    { root: area, rootMargin: `${AHEAD_PX}px 0px` },
  );
  for (const el of later) observer.observe(el);
  return () => observer.disconnect();
}
