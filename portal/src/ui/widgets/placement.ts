// Geometry of the floating layers (tooltips, select lists, menus): pure functions of rectangles, so the
// rules can be checked without a layout engine.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

export interface Viewport {
  width: number;
  height: number;
}

export type Side = 'top' | 'bottom' | 'left' | 'right';

const OPPOSITE: Record<Side, Side> = { top: 'bottom', bottom: 'top', left: 'right', right: 'left' };
const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));

export const TIP_GAP = 8;
export const WINDOW_MARGIN = 8;

/**
 * Where a tooltip goes: on the preferred side unless that side lacks room for the tip and the gap, then on
 * the opposite side; centred on the anchor along the other axis and kept 8 px inside the window.
 */
export function placeTooltip(
  anchor: Box,
  tip: { width: number; height: number },
  view: Viewport,
  preferred: Side,
): { left: number; top: number; side: Side } {
  const room: Record<Side, number> = {
    top: anchor.top,
    bottom: view.height - anchor.bottom,
    left: anchor.left,
    right: view.width - anchor.right,
  };
  const need = preferred === 'top' || preferred === 'bottom' ? tip.height + TIP_GAP : tip.width + TIP_GAP;
  const side = room[preferred] < need ? OPPOSITE[preferred] : preferred;
  let left: number;
  let top: number;
  if (side === 'top' || side === 'bottom') {
    left = anchor.left + anchor.width / 2 - tip.width / 2;
    top = side === 'top' ? anchor.top - TIP_GAP - tip.height : anchor.bottom + TIP_GAP;
  } else {
    top = anchor.top + anchor.height / 2 - tip.height / 2;
    left = side === 'left' ? anchor.left - TIP_GAP - tip.width : anchor.right + TIP_GAP;
  }
  left = clamp(left, WINDOW_MARGIN, view.width - tip.width - WINDOW_MARGIN);
  top = clamp(top, WINDOW_MARGIN, view.height - tip.height - WINDOW_MARGIN);
  return { left, top, side };
}

export const SELECT_GAP = 5;
export const SELECT_OPTION_HEIGHT = 34;
export const SELECT_SEARCH_HEIGHT = 44;
export const SELECT_MIN_WIDTH = 180;

export interface ListPlacement {
  left: number;
  width: number;
  maxHeight: number;
  up: boolean;
  /** Distance of the list's top edge from the window's top (down) or of its bottom edge from the window's bottom (up). */
  offset: number;
}

/**
 * Where a select's list goes: below the trigger, or above it when the room below is too small for the
 * list and there is more room above; aligned to one edge of the trigger, flipped to the other edge when
 * it would leave the window, and kept 8 px inside.
 */
export function placeSelectList(
  trigger: Box,
  optionCount: number,
  searchable: boolean,
  view: Viewport,
  align: 'left' | 'right' = 'left',
): ListPlacement {
  const needed = Math.min(SELECT_OPTION_HEIGHT * optionCount + 10, 300) + (searchable ? SELECT_SEARCH_HEIGHT : 0);
  const below = view.height - trigger.bottom - SELECT_GAP - WINDOW_MARGIN;
  const above = trigger.top - SELECT_GAP - WINDOW_MARGIN;
  const up = below < needed && above > below;
  const maxHeight = Math.max(140, Math.min(344, up ? above : below));
  const width = Math.max(trigger.width, SELECT_MIN_WIDTH);
  let left = align === 'right' ? trigger.right - width : trigger.left;
  if (align === 'left' && left + width > view.width - WINDOW_MARGIN) left = trigger.right - width;
  if (align === 'right' && left < WINDOW_MARGIN) left = trigger.left;
  left = clamp(left, WINDOW_MARGIN, view.width - width - WINDOW_MARGIN);
  const offset = up ? view.height - trigger.top + SELECT_GAP : trigger.bottom + SELECT_GAP;
  return { left, width, maxHeight, up, offset };
}

export const MENU_GAP = 6;

/**
 * Where a dropdown menu goes: below the trigger unless the room below is less than the menu's height and
 * the gap while there is more room above; right- or left-aligned to the trigger and kept 8 px inside.
 */
export function placeMenu(
  trigger: Box,
  menu: { width: number; height: number },
  view: Viewport,
  align: 'left' | 'right' = 'right',
): ListPlacement {
  const below = view.height - trigger.bottom;
  const above = trigger.top;
  const up = below < menu.height + MENU_GAP && above > below;
  const rawLeft = align === 'right' ? trigger.right - menu.width : trigger.left;
  const left = Math.max(WINDOW_MARGIN, Math.min(rawLeft, view.width - menu.width - WINDOW_MARGIN));
  const maxHeight = Math.max(140, (up ? above : below) - 14);
  const offset = up ? view.height - trigger.top + MENU_GAP : trigger.bottom + MENU_GAP;
  return { left, width: menu.width, maxHeight, up, offset };
}

export function boxOf(el: Element): Box {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
}

export function viewport(): Viewport {
  return { width: window.innerWidth, height: window.innerHeight };
}
