// The workspace page's four views, their order and the remembered choice.

export const WS_TABS = ['nodes', 'projects', 'tasks', 'schedules'] as const;
export type WorkspaceTab = (typeof WS_TABS)[number];

export const WS_TAB_KEY = 'vyagent.portal.wsTab';
export const DEFAULT_WS_TAB: WorkspaceTab = 'tasks';

const isTab = (v: unknown): v is WorkspaceTab => typeof v === 'string' && (WS_TABS as readonly string[]).includes(v);

export function readStoredTab(): WorkspaceTab {
  try {
    const stored = localStorage.getItem(WS_TAB_KEY);
    return isTab(stored) ? stored : DEFAULT_WS_TAB;
  } catch {
    return DEFAULT_WS_TAB;
  }
}

export function storeTab(tab: WorkspaceTab): void {
  try {
    localStorage.setItem(WS_TAB_KEY, tab);
  } catch {
    // Not remembered: the next visit starts on the default view.
  }
}
