// A list whose rows hold a few buttons each, as one Tab stop: Up and Down move to the same button of the
// row above or below, Left and Right along the row, Home and End to the first and last row. Only the
// button that had the focus last keeps tabindex 0, so Tab leaves the list at once.

/** The cell a key moves to from (row, col) in rows of the given widths; null for a key that moves nothing. */
export function rovingMove(widths: readonly number[], row: number, col: number, key: string): { row: number; col: number } | null {
  const rows = widths.length;
  if (rows === 0) return null;
  const clampCol = (r: number, c: number) => Math.max(0, Math.min(c, widths[r]! - 1));
  switch (key) {
    case 'ArrowDown':
      return row + 1 < rows ? { row: row + 1, col: clampCol(row + 1, col) } : null;
    case 'ArrowUp':
      return row > 0 ? { row: row - 1, col: clampCol(row - 1, col) } : null;
    case 'ArrowRight':
      return col + 1 < widths[row]! ? { row, col: col + 1 } : null;
    case 'ArrowLeft':
      return col > 0 ? { row, col: col - 1 } : null;
    case 'Home':
      return { row: 0, col: 0 };
    case 'End':
      return { row: rows - 1, col: 0 };
    default:
      return null;
  }
}

/**
 * Wires `list` (an element whose direct children are the rows) as one Tab stop. `preferred` is the row to
 * start from when the focus has not been in the list yet (the open chat). Call again after each render: it
 * sets the tabindex of every button, keeping the last focused one when it is still there.
 */
export function applyRoving(list: HTMLElement, preferred: Element | null) {
  const buttons = Array.from(list.querySelectorAll<HTMLElement>(':scope > * button'));
  if (buttons.length === 0) return;
  const kept = buttons.find((b) => b.dataset.roving === 'on');
  const start = kept ?? (preferred && buttons.find((b) => preferred.contains(b))) ?? buttons[0]!;
  for (const b of buttons) {
    b.tabIndex = b === start ? 0 : -1;
    if (b !== start) delete b.dataset.roving;
  }
  start.dataset.roving = 'on';
}

/** Makes `to` the list's one Tab stop. */
function takeStop(list: HTMLElement, to: HTMLElement) {
  for (const b of Array.from(list.querySelectorAll<HTMLElement>(':scope > * button'))) {
    b.tabIndex = b === to ? 0 : -1;
    if (b !== to) delete b.dataset.roving;
  }
  to.dataset.roving = 'on';
}

/** A button of the list that takes the focus (a click, a key) becomes its Tab stop. */
export function rovingFocus(list: HTMLElement, target: EventTarget | null) {
  if (target instanceof HTMLElement && target.tagName === 'BUTTON' && list.contains(target)) takeStop(list, target);
}

/** The keydown of the list: moves the focus (and the Tab stop) by `rovingMove`. */
export function rovingKey(list: HTMLElement, e: { key: string; target: EventTarget | null; altKey: boolean; ctrlKey: boolean; metaKey: boolean; preventDefault(): void }) {
  if (e.altKey || e.ctrlKey || e.metaKey || !(e.target instanceof HTMLElement)) return;
  const rows = Array.from(list.children).map((row) => Array.from(row.querySelectorAll<HTMLElement>('button')));
  const row = rows.findIndex((r) => r.includes(e.target as HTMLElement));
  if (row < 0) return;
  const next = rovingMove(
    rows.map((r) => r.length),
    row,
    rows[row]!.indexOf(e.target),
    e.key,
  );
  if (!next) return;
  e.preventDefault();
  const to = rows[next.row]![next.col]!;
  takeStop(list, to);
  to.focus();
}
