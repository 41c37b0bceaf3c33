// Where the floating to-do list sits inside the chat area, and where it is remembered.

import { readStored, TODO_POSITION_KEY, writeStored } from './storage';

export interface Point {
  x: number;
  y: number;
}

/** The stored position; anything but two finite numbers counts as none. */
export function readTodoPosition(): Point | null {
  const raw = readStored(TODO_POSITION_KEY);
  if (raw === null) return null;
  try {
    const v = JSON.parse(raw) as { x?: unknown; y?: unknown } | null;
    if (v && typeof v.x === 'number' && typeof v.y === 'number' && Number.isFinite(v.x) && Number.isFinite(v.y)) return { x: v.x, y: v.y };
  } catch {
    // not JSON: no position
  }
  return null;
}

export function storeTodoPosition(p: Point): void {
  writeStored(TODO_POSITION_KEY, JSON.stringify({ x: p.x, y: p.y }));
}

/** Inside the area: between 0 and the free width and height, in whole pixels. */
export function clampTodoPosition(p: Point, area: { width: number; height: number }, panel: { width: number; height: number }): Point {
  const clamp = (v: number, max: number) => Math.round(Math.max(0, Math.min(v, Math.max(0, max))));
  return { x: clamp(p.x, area.width - panel.width), y: clamp(p.y, area.height - panel.height) };
}

/** A press that moved less than this in both directions is a click, not a drag. */
export const DRAG_THRESHOLD_PX = 4;

export const isDrag = (dx: number, dy: number) => Math.abs(dx) >= DRAG_THRESHOLD_PX || Math.abs(dy) >= DRAG_THRESHOLD_PX;
