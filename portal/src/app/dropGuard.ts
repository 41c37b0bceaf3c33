// The page refuses whatever is dragged onto it and not taken by a drop target (the composer, the start
// screen): left alone, the browser would open a dropped file or link in place of the app. Drop targets
// claim a drag by cancelling its events, which happens before they reach the window, so the guard only
// acts on what nobody claimed. Text dragged into a text field keeps the field's own behaviour.

function carriesFiles(data: DataTransfer | null): boolean {
  if (!data) return false;
  return Array.from(data.types ?? []).includes('Files') || (data.files?.length ?? 0) > 0;
}

function isEditable(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  if (!el) return false;
  return !!el.closest('input, textarea, [contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]');
}

/** Whether the guard turns this drag event away: nobody claimed it, and it is not text for a text field. */
export function refusesDrag(e: Pick<DragEvent, 'defaultPrevented' | 'dataTransfer' | 'target'>): boolean {
  if (e.defaultPrevented) return false;
  return carriesFiles(e.dataTransfer) || !isEditable(e.target);
}

/** Installs the guard on the window; answers the function that removes it. */
export function installDropGuard(target: Window = window): () => void {
  const onDragOver = (e: DragEvent) => {
    if (!refusesDrag(e)) return;
    e.preventDefault();
    // The pointer shows that nothing can be dropped here.
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
  };
  const onDrop = (e: DragEvent) => {
    if (refusesDrag(e)) e.preventDefault();
  };
  target.addEventListener('dragover', onDragOver);
  target.addEventListener('drop', onDrop);
  return () => {
    target.removeEventListener('dragover', onDragOver);
    target.removeEventListener('drop', onDrop);
  };
}
