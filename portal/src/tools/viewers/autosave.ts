// When a text edit is written: 800 ms after the last change, and at most once per 1,500 ms.

export const AUTOSAVE_IDLE_MS = 800;
export const AUTOSAVE_MIN_GAP_MS = 1_500;

export function autosaveDelay(now: number, lastSaveAt: number): number {
  return Math.max(AUTOSAVE_IDLE_MS, AUTOSAVE_MIN_GAP_MS - (now - lastSaveAt), 0);
}
