// The frame's layout numbers: side panel width, visible panels, and the retry schedule of an unreachable node.

export const RAIL_WIDTH = 52;
export const MIN_MAIN_WIDTH = 320;
export const MIN_PANEL_WIDTH = 180;
export const DEFAULT_PANEL_WIDTH = 260;
export const NARROW_QUERY = '(max-width: 720px)';

export type PanelId = 'sessions' | 'files' | 'git' | 'terminal';
export const RAIL_PANELS: readonly PanelId[] = ['sessions', 'files', 'git', 'terminal'];
export type PanelVisibility = Partial<Record<PanelId, boolean>>;

/** The stored width when it is a number of at least 180, else 260. */
export function initialPanelWidth(stored: string | null): number {
  const n = stored === null || stored.trim() === '' ? NaN : Number(stored);
  return Number.isFinite(n) && n >= MIN_PANEL_WIDTH ? n : DEFAULT_PANEL_WIDTH;
}

/** At least 180; at most the workbench less rail and least main area, never below 180. */
export function clampPanelWidth(width: number, workbenchWidth: number | null): number {
  const low = Math.max(MIN_PANEL_WIDTH, width);
  if (!workbenchWidth || workbenchWidth <= 0) return low;
  return Math.max(MIN_PANEL_WIDTH, Math.min(low, workbenchWidth - RAIL_WIDTH - MIN_MAIN_WIDTH));
}

/** Delay of retry n (from 0) for an unreachable node: 2, 4, 8, 16, then 30 s. */
export function retryDelayMs(n: number): number {
  return Math.min(30_000, 2_000 * 2 ** n);
}

/** Stored booleans only; anything else in the stored value is ignored. */
export function parseStoredPanels(value: unknown): PanelVisibility {
  const out: PanelVisibility = {};
  if (!value || typeof value !== 'object') return out;
  for (const id of RAIL_PANELS) {
    const v = (value as Record<string, unknown>)[id];
    if (typeof v === 'boolean') out[id] = v;
  }
  return out;
}

/** Visible panels: stored choices, else chats on, files with a working folder, git with repositories, terminals off. */
export function visiblePanels(stored: PanelVisibility, project: { hasWorkspace: boolean; hasRepos: boolean }): PanelId[] {
  const defaults: Record<PanelId, boolean> = {
    sessions: true,
    files: project.hasWorkspace,
    git: project.hasWorkspace && project.hasRepos,
    terminal: false,
  };
  return RAIL_PANELS.filter((id) => stored[id] ?? defaults[id]);
}

export const PANEL_SETTINGS_WIDTH = 208;

/** The stored choices with one panel turned on or off; panels the user never set keep following their defaults. */
export function togglePanelVisibility(stored: PanelVisibility, id: PanelId, on: boolean): PanelVisibility {
  return { ...parseStoredPanels(stored), [id]: on };
}

/**
 * Where the panel settings popover goes beside its rail button: to the right of it, kept inside the window,
 * below it unless too little room remains below and enough is above.
 */
export function panelSettingsPlacement(
  button: { top: number; bottom: number; right: number },
  view: { width: number; height: number },
): { left: number; top?: number; bottom?: number } {
  const left = Math.max(8, Math.min(button.right + 8, view.width - PANEL_SETTINGS_WIDTH - 8));
  const below = view.height - button.bottom;
  if (below < 178 && button.top > 170) return { left, bottom: view.height - button.top + 6 };
  return { left, top: button.bottom + 6 };
}
