// Where the toast stack stands so that it covers no control a page marks as one to keep clear (a chat's
// composer with its Send button sits at the bottom right too, right where toasts appear).

/** The attribute that marks an element the toasts must not cover. */
export const TOAST_CLEAR_ATTR = 'data-toast-clear';

export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** The stack's distance from the window's bottom edge when nothing is in its way. */
export const TOAST_MARGIN_PX = 16;
/** The space kept between the stack and what it stands above. */
const GAP_PX = 8;

/**
 * The stack's distance from the bottom edge of a window `height` high: above every element to keep clear
 * that shares its column (`column`, from left to right) and reaches into the window's lower half, but never
 * higher than the middle of the window, so a tall composer still leaves the toasts room to show.
 */
export function toastBottom(height: number, column: { left: number; right: number }, keepClear: Box[]): number {
  let bottom = TOAST_MARGIN_PX;
  for (const box of keepClear) {
    const sharesColumn = box.right > column.left && box.left < column.right;
    if (!sharesColumn || box.bottom <= height / 2 || box.bottom <= box.top) continue;
    bottom = Math.max(bottom, height - box.top + GAP_PX);
  }
  return Math.round(Math.min(bottom, Math.max(TOAST_MARGIN_PX, height / 2)));
}
