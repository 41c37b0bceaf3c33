// The workspace tools are not on the console's first screen (a chat and its composer), yet their code was
// half of the console's chunk: the web engine parsed and started it on its main thread before the composer
// could show. It now comes when a tool's panel or tab first shows, and is asked for once the console is up,
// so that the first file opened does not wait for it either.

import { lazyPart } from '../../../ui/common/lazyPart';

const loadSlots = () => import('./workspaceSlots');

export const FileTabSlot = lazyPart(() => loadSlots().then((m) => m.FileTabSlot));
export const FilesPanelSlot = lazyPart(() => loadSlots().then((m) => m.FilesPanelSlot));
export const GitPanelSlot = lazyPart(() => loadSlots().then((m) => m.GitPanelSlot));
export const GitTabSlot = lazyPart(() => loadSlots().then((m) => m.GitTabSlot));
export const TerminalPanelSlot = lazyPart(() => loadSlots().then((m) => m.TerminalPanelSlot));
export const TerminalTabSlot = lazyPart(() => loadSlots().then((m) => m.TerminalTabSlot));
export const SessionChangesPanel = lazyPart(() => loadSlots().then((m) => m.SessionChangesPanel));

/** Fetches the tools' code ahead of their first use; a failure is met again where a tool shows. */
export function preloadWorkspaceSlots(): void {
  void loadSlots().catch(() => undefined);
}
