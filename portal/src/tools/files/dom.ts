// What the page's clipboard and drag events carry, and which targets keep their own paste and keys.

/** The data-transfer type of rows dragged inside the tree: the JSON list of their paths. */
export const INTERNAL_DRAG_TYPE = 'application/x-vyagent-paths';

/** The transfer's files, else its items of kind "file", else none. */
export function filesFromDataTransfer(transfer: DataTransfer | null | undefined): File[] {
  if (!transfer) return [];
  const files = Array.from(transfer.files ?? []);
  if (files.length > 0) return files;
  const out: File[] = [];
  for (const item of Array.from(transfer.items ?? [])) {
    if (item.kind !== 'file') continue;
    const file = item.getAsFile();
    if (file) out.push(file);
  }
  return out;
}

/** Whether a drag or clipboard carries files (the browser's "Files" type, or file:// lines of a URI list). */
export function hasDroppedFiles(transfer: DataTransfer | null | undefined): boolean {
  if (!transfer) return false;
  const types = Array.from(transfer.types ?? []);
  if (types.includes('Files')) return true;
  if (!types.includes('text/uri-list')) return false;
  return transfer
    .getData('text/uri-list')
    .split(/\r?\n/)
    .some((line) => line.trim().startsWith('file://'));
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
