// The start screen's draft of a first message, kept per node and project in browser storage.

import { readStored, removeStored, writeStored } from '../chat/storage';
import { consoleKeys } from '../frame/storageKeys';

/** Longer drafts are cut: the start screen is for a first message, not for a document. */
export const ENTRY_DRAFT_MAX = 8_000;

export function readEntryDraft(node: string, project: string): string {
  return readStored(consoleKeys.entryDraft(node, project)) ?? '';
}

/** Stores the draft cut to its limit; an empty draft removes the key. */
export function writeEntryDraft(node: string, project: string, text: string): void {
  const key = consoleKeys.entryDraft(node, project);
  if (text === '') removeStored(key);
  else writeStored(key, text.slice(0, ENTRY_DRAFT_MAX));
}
