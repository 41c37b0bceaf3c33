// The console's browser storage: every failure (storage disabled, quota, bad JSON) reads as an absent key
// and is not reported.

export const QUESTION_DRAFT_PREFIX = 'vyagent.console.qdraft:';
export const COMPOSER_HEIGHT_KEY = 'vyagent.console.composerHeight';
export const TODO_POSITION_KEY = 'vyagent.console.todoPos';

export function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // A full or disabled storage only loses the remembered value.
  }
}

export function removeStored(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // As above.
  }
}
