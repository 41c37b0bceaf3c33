// What the tree's menu can paste from outside itself: the desktop's clipboard (files and folders copied in
// the file manager) and the browser's (images and other non-text items).

import { clipboardPaths } from '../../lib/desktop/pasteBridge';

/** The non-text items on the browser's clipboard as files; none when the page may not read it. */
export async function readBrowserClipboardFiles(): Promise<File[]> {
  const files: File[] = [];
  try {
    const items = await navigator.clipboard.read();
    for (const item of items) {
      for (const type of item.types) {
        if (type.startsWith('text/')) continue;
        const blob = await item.getType(type);
        files.push(new File([blob], '', { type }));
      }
    }
  } catch {
    // No permission or no API: the desktop's clipboard may still hold files.
  }
  return files;
}

/**
 * Whether a paste from outside the tree would find anything: files on the desktop's clipboard, or a
 * non-text item on the browser's where the page may read it without asking (reading it would otherwise
 * put a permission question in front of the user just for opening a menu).
 */
export async function clipboardMayPaste(): Promise<boolean> {
  if ((await clipboardPaths()).length > 0) return true;
  try {
    const permission = await navigator.permissions?.query({ name: 'clipboard-read' as PermissionName });
    if (permission?.state !== 'granted') return false;
    const items = await navigator.clipboard.read();
    return items.some((item) => item.types.some((type) => !type.startsWith('text/')));
  } catch {
    return false;
  }
}
