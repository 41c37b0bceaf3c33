// The source editor's measures: row height and padding, and the sizes above which the text area holds only
// a window of rows and the highlighting covers only the rows in view.

export const LINE_HEIGHT = 20;
export const PAD_TOP = 12;
/** Above this many characters only the rows in view (and a margin) are highlighted: display only. */
export const WINDOWED_HIGHLIGHT_CHARS = 20_000;
export const OVERSCAN_ROWS = 30;
/**
 * Above this many characters the text area holds only a window of rows around the view: the browser's work
 * per keystroke grows with what the text area holds, and a whole large file costs many frames.
 */
export const WINDOWED_TEXT_CHARS = 256 * 1024;
/**
 * Above this many rows, too, the text area holds a window: the desktop's web engine lays out and edits the
 * whole text of a text area on every key, at a cost that grows with its rows (some 300 ms a key at 2,000).
 */
export const WINDOWED_TEXT_ROWS = 1_000;
/** Rows the window holds above and below the view (or the caret) when it is placed. */
export const WINDOW_OVERSCAN_ROWS = 80;
/** The window is placed again once the view comes this close to one of its ends. */
export const WINDOW_MARGIN_ROWS = 30;
/** Keys that move the caret from where it is (a caret scrolled out of the window is brought back first). */
export const CARET_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End']);

export function gutterWidth(lineCount: number): number {
  return 30 + 8 * String(Math.max(lineCount, 1)).length;
}
