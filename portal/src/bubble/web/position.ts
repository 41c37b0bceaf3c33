// Where the in-page bubble sits: inside the browser window, by default near the bottom-right corner, and
// with its cards opening on the side that has room.

export interface Point {
  x: number;
  y: number;
}

export interface Viewport {
  width: number;
  height: number;
}

export const BALL = 48;
const INSET = 24;
const NARROW_WIDTH = 640;
const NARROW_LIFT = 56;
const CARD_WIDTH = 212;
const CARD_GAP = 8;
const PANEL_HEIGHT = 300;
const PANEL_MARGIN = 12;

export const BUBBLE_POS_KEY = 'vyagent.portal.bubblePos';

const limit = (v: number, max: number) => Math.min(Math.max(v, 0), Math.max(0, max));

export function clampPosition(p: Point, view: Viewport): Point {
  return { x: limit(p.x, view.width - BALL), y: limit(p.y, view.height - BALL) };
}

export function defaultPosition(view: Viewport): Point {
  const lift = view.width <= NARROW_WIDTH ? NARROW_LIFT : 0;
  return clampPosition({ x: view.width - BALL - INSET, y: view.height - BALL - INSET - lift }, view);
}

/** The stored position when it is an object with finite x and y; anything else is none. */
export function parseStoredPosition(raw: string | null): Point | null {
  if (!raw) return null;
  try {
    const v = JSON.parse(raw) as unknown;
    if (!v || typeof v !== 'object') return null;
    const { x, y } = v as { x?: unknown; y?: unknown };
    return typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
  } catch {
    return null;
  }
}

/** A box of the page the ball must not cover, in viewport pixels. */
export interface Obstacle {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Room kept between the ball and a box it stays clear of. */
export const CLEARANCE = 8;

const covers = (p: Point, o: Obstacle) =>
  p.x < o.right + CLEARANCE && p.x + BALL > o.left - CLEARANCE && p.y < o.bottom + CLEARANCE && p.y + BALL > o.top - CLEARANCE;

/**
 * Where the ball shows when it stands at `p`: inside the window and clear of the obstacles (the composer
 * with its Send button), moved up above any it would cover. When no place above is free it stays put.
 */
export function clearOf(p: Point, view: Viewport, obstacles: readonly Obstacle[]): Point {
  let at = clampPosition(p, view);
  for (let step = 0; step <= obstacles.length; step++) {
    const hit = obstacles.find((o) => covers(at, o));
    if (!hit) return at;
    const above = hit.top - CLEARANCE - BALL;
    if (above < 0) return clampPosition(p, view);
    at = { x: at.x, y: above };
  }
  return clampPosition(p, view);
}

export function startPosition(raw: string | null, view: Viewport): Point {
  const stored = parseStoredPosition(raw);
  return stored ? clampPosition(stored, view) : defaultPosition(view);
}

/** What is stored after a drag: whole pixels, halves rounded up. */
export const storedPositionText = (p: Point) => JSON.stringify({ x: Math.round(p.x), y: Math.round(p.y) });

export interface CardPlacement {
  sideRight: boolean;
  alignBottom: boolean;
}

export function cardPlacement(p: Point, view: Viewport): CardPlacement {
  const left = p.x - CARD_GAP;
  const right = view.width - p.x - BALL - CARD_GAP;
  const sideRight = left >= CARD_WIDTH ? false : right >= CARD_WIDTH || right > left;
  return { sideRight, alignBottom: p.y + PANEL_HEIGHT > view.height - PANEL_MARGIN };
}
