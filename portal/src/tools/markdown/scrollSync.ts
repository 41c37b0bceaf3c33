// Which preview element stands for a source line, and which source line a preview scroll shows: the
// preview's blocks carry their first source line in data-line.

export interface LineElement {
  line: number;
  el: HTMLElement;
}

export function lineElements(root: HTMLElement): LineElement[] {
  const out: LineElement[] = [];
  for (const el of Array.from(root.querySelectorAll<HTMLElement>('[data-line]'))) {
    const line = Number(el.getAttribute('data-line'));
    if (Number.isFinite(line)) out.push({ line, el });
  }
  return out;
}

/** The element of the greatest line at or before `line` (the first one when none is). */
export function elementForLine(items: readonly LineElement[], line: number): LineElement | null {
  let best: LineElement | null = null;
  for (const item of items) if (item.line <= line && (!best || item.line >= best.line)) best = item;
  return best ?? items[0] ?? null;
}

/** Top of an element measured from the top of the scrolled content of `pane`. */
export function offsetIn(pane: HTMLElement, el: HTMLElement): number {
  return el.getBoundingClientRect().top - pane.getBoundingClientRect().top + pane.scrollTop;
}

/**
 * The source line at the top of the preview: the lowest element no more than `slack` px below the pane's
 * top. The slack covers the 8 px gap that outline jumps and editor-driven scrolls leave above an element,
 * so the element just scrolled to counts as the top one, not the one before it.
 */
export function topLineOf(pane: HTMLElement, items: readonly LineElement[], slack = 12): number | null {
  if (items.length === 0) return null;
  const paneTop = pane.getBoundingClientRect().top;
  let best: { line: number; top: number } | null = null;
  let nearest: { line: number; dist: number } | null = null;
  for (const { line, el } of items) {
    const top = el.getBoundingClientRect().top - paneTop;
    if (top <= slack && (!best || top > best.top)) best = { line, top };
    const dist = Math.abs(top);
    if (!nearest || dist < nearest.dist) nearest = { line, dist };
  }
  return (best ?? nearest)!.line;
}
