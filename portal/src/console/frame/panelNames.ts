// The side panels' names (label keys) and icons, for the rail and the console's actions.

import type { PanelId } from './layout';

export const PANEL_LABEL: Record<PanelId, 'railSessions' | 'railFiles' | 'railGit' | 'railTerminal'> = {
  sessions: 'railSessions',
  files: 'railFiles',
  git: 'railGit',
  terminal: 'railTerminal',
};
export const PANEL_ICON: Record<PanelId, string> = { sessions: 'chat', files: 'folder', git: 'git', terminal: 'terminal' };
