// Where files pasted or dropped on the console go, and which page events the console leaves alone.

/** The composer target of the project's start screen. */
export const ENTRY_TARGET = '__entry';

/** The files' destination for the tab in front: the start screen's or the chat's composer, else a choice. */
export function pasteDestination(active: { id: string; kind: string } | null): { composer: string } | 'dialog' {
  if (!active) return { composer: ENTRY_TARGET };
  return active.kind === 'session' ? { composer: active.id } : 'dialog';
}

/** Inside a dialog: the dialog handles its own paste and drop. */
export function insideDialog(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('[role="dialog"], [role="alertdialog"], dialog') !== null;
}

/** A target that takes text itself: an editable element, an input, a text area or a select. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  return target.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]') !== null;
}
