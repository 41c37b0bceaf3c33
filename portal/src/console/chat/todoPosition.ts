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

/** Messages beside the panel narrower than this: the panel docks above them instead of floating. */
export const TODO_MIN_MESSAGES_PX = 360;

/** The strip of the chat area a floating panel keeps for itself, so that no message runs under it. */
export interface TodoLane {
  side: 'left' | 'right';
  /** Pixels to keep free on that side: the panel and its margins. */
  width: number;
}

/** Whether the panel docks above the messages: beside it they would be too narrow to read. */
export function todoDocked(areaWidth: number, panelWidth: number, margin: number): boolean {
  return areaWidth - panelWidth - 2 * margin < TODO_MIN_MESSAGES_PX;
}

/** The side a panel at `x` keeps: the half its middle lies in. */
export function laneSide(x: number, panelWidth: number, areaWidth: number): TodoLane['side'] {
  return x + panelWidth / 2 < areaWidth / 2 ? 'left' : 'right';
}

/** The panel's x in its lane: at the margin of its side, clear of the timeline's scroll bar on the right. */
export function laneX(side: TodoLane['side'], areaWidth: number, panelWidth: number, margin: number, scrollbar: number): number {
  return side === 'left' ? margin : Math.max(0, Math.round(areaWidth - panelWidth - margin - scrollbar));
}
