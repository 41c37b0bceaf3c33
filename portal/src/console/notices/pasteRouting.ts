// Where files pasted or dropped on the console go, and which page events the console leaves alone.

/** The composer target of the project's start screen. */
export const ENTRY_TARGET = '__entry';

/** The files' destination for the tab in front: the start screen's or the chat's composer, else a choice. */
export function pasteDestination(active: { id: string; kind: string } | null): { composer: string } | 'dialog' {
  if (!active) return { composer: ENTRY_TARGET };
  return active.kind === 'session' ? { composer: active.id } : 'dialog';
}

export { insideDialog, isEditableTarget } from '../../tools/files/dom';
