// Focus helpers for dialogs: what can take focus, and where focus goes on opening.

const FOCUSABLE =
  'a[href], button:not([disabled]), textarea:not([disabled]), input:not([disabled]):not([type="hidden"]), ' +
  'select:not([disabled]), [tabindex]';

/**
 * Whether the element is drawn: no ancestor is hidden or has display "none", and it is not invisible.
 * Walks computed styles rather than asking for layout boxes, which also works where there is no layout.
 */
function isRendered(el: Element): boolean {
  for (let node: Element | null = el; node; node = node.parentElement) {
    if (node instanceof HTMLElement && node.hidden) return false;
    if (getComputedStyle(node).display === 'none') return false;
  }
  return getComputedStyle(el).visibility !== 'hidden';
}

/** The focusable, rendered elements inside the root, in document order. */
export function focusableIn(root: Element): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => el.getAttribute('tabindex') !== '-1' && isRendered(el),
  );
}

/** Where focus goes when a dialog opens: autofocus, else the body's first focusable, else the box's, else the box. */
export function initialFocus(box: HTMLElement, body: HTMLElement | null): HTMLElement {
  const marked = box.querySelector<HTMLElement>('[autofocus], [data-autofocus]');
  if (marked && isRendered(marked)) return marked;
  return (body && focusableIn(body)[0]) || focusableIn(box)[0] || box;
}
