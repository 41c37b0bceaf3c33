// Which undo or redo a key asks of the image editor. Console tabs stay mounted while hidden and the editor
// listens on the whole window, so a key counts only for an editor the user can see, and never when it is
// meant for a field that keeps its own undo (the composer, a search box, the editor's own size fields).

export type HistoryKey = 'undo' | 'redo';

const NON_TEXT_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'image', 'radio', 'range', 'reset', 'submit']);

/** A target that edits text itself, and so has its own undo. */
export function takesTextKeys(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && !NON_TEXT_INPUTS.has(target.type);
}

/** Shown to the user: inside no hidden panel, and laid out where the engine can tell. */
export function isShown(el: Element): boolean {
  if (!el.isConnected || el.closest('[hidden]') !== null) return false;
  const check = (el as Element & { checkVisibility?: () => boolean }).checkVisibility;
  return typeof check === 'function' ? check.call(el) : true;
}

/** Ctrl/Cmd+Z undoes; Ctrl/Cmd+Shift+Z and Ctrl/Cmd+Y redo; anything else, or a key not for `root`, is null. */
export function historyKey(e: KeyboardEvent, root: Element | null): HistoryKey | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  const key = e.key.toLowerCase();
  const redo = (key === 'z' && e.shiftKey) || key === 'y';
  if (key !== 'z' && !redo) return null;
  if (!root || !isShown(root) || takesTextKeys(e.target)) return null;
  return redo ? 'redo' : 'undo';
}
