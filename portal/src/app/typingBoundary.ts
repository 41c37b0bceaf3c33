// A text field the user types in is a layout boundary while it has the focus.
//
// A keystroke changes what a field holds, and the engine marks the field for layout. Whether that layout
// stops at the field or climbs to the page depends on the field's box: one sized by its content's line
// height, by `rows`, by a percentage or a flex container has to be laid out with its ancestors, and in the
// desktop's web view (no GPU) that laid out the whole page again at every key, several times the cost of the
// key in a field of fixed size. So while a field has the focus it gets its current size in pixels and
// `contain: size layout` (class "vy-typing"): typing lays out the field alone and looks the same. Leaving the
// field (or a change of the window's size) gives it back its own sizing; a size the user gave it meanwhile
// (a textarea's resize handle) stays.

const TYPING = 'vy-typing';
/** Inputs whose value is not typed text: no boundary needed. */
const NOT_TYPED = new Set(['checkbox', 'radio', 'file', 'range', 'color', 'hidden', 'submit', 'button', 'reset', 'image']);

type Pinned = { el: HTMLElement; width: string; height: string; setWidth: string; setHeight: string };

export function isTypedField(el: Element | null): el is HTMLInputElement | HTMLTextAreaElement {
  if (el instanceof HTMLTextAreaElement) return true;
  return el instanceof HTMLInputElement && !NOT_TYPED.has(el.type);
}

let installed = false;

export function keepTypingLocal(doc: Document = document, win: Window = window): void {
  if (installed) return;
  installed = true;
  let pinned: Pinned | null = null;

  const unpin = () => {
    if (!pinned) return;
    const { el } = pinned;
    el.classList.remove(TYPING);
    // Only our own sizes go: the user's drag of the resize handle is kept.
    if (el.style.width === pinned.setWidth) el.style.width = pinned.width;
    if (el.style.height === pinned.setHeight) el.style.height = pinned.height;
    pinned = null;
  };

  const pin = (el: HTMLElement) => {
    unpin();
    const box = el.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return; // not laid out (hidden): nothing to keep
    const setWidth = `${el.offsetWidth}px`;
    const setHeight = `${el.offsetHeight}px`;
    pinned = { el, width: el.style.width, height: el.style.height, setWidth, setHeight };
    el.style.width = setWidth;
    el.style.height = setHeight;
    el.classList.add(TYPING);
  };

  doc.addEventListener('focusin', (e) => {
    const el = e.target as Element | null;
    if (isTypedField(el)) pin(el);
    else unpin();
  });
  doc.addEventListener('focusout', (e) => {
    if (pinned && e.target === pinned.el) unpin();
  });
  // The window's new size may give the field another: it is measured again in its own sizing.
  win.addEventListener('resize', () => {
    const el = pinned?.el;
    if (!el) return;
    unpin();
    if (doc.activeElement === el) pin(el);
  });
}
