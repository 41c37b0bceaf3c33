/** A press becomes a drag once the pointer has travelled this far (horizontal plus vertical CSS pixels). */
export const DRAG_THRESHOLD = 4;

export const movedPastThreshold = (dx: number, dy: number) => Math.abs(dx) + Math.abs(dy) >= DRAG_THRESHOLD;
