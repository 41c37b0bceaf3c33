// Debounced saving of a composer's text as the draft of its chat. The pending draft remembers which chat
// it belongs to, so a chat switch saves the old chat's text under the old chat, never the new one.

export const DRAFT_DELAY_MS = 600;

export interface DraftSaver<K> {
  /** Records the text of `key` and restarts the timer. */
  change(key: K, text: string): void;
  /** Saves the pending draft now, if any. */
  flush(): void;
  /** Saves `text` for `key` now, dropping any pending draft (used right after a send). */
  saveNow(key: K, text: string): void;
}

export function createDraftSaver<K>(save: (key: K, text: string) => void, delayMs = DRAFT_DELAY_MS): DraftSaver<K> {
  let pending: { key: K; text: string } | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const flush = () => {
    stop();
    const draft = pending;
    pending = null;
    if (draft) save(draft.key, draft.text);
  };
  return {
    change(key, text) {
      // A draft of another chat still waiting is saved under that chat first.
      if (pending && pending.key !== key) flush();
      pending = { key, text };
      stop();
      timer = setTimeout(flush, delayMs);
    },
    flush,
    saveNow(key, text) {
      stop();
      pending = null;
      save(key, text);
    },
  };
}
