// The two records the update interface keeps in the page's storage: a postponed release (not offered
// again until the snooze ends) and the version an install from the update dialog is putting in place (so
// that the first start of that version can say so once). Storage can fail at any access (private modes,
// quotas); a failure counts as nothing stored.

export const UPDATE_SNOOZE_KEY = 'vyagent.update.snoozed';
export const UPDATE_INSTALLED_KEY = 'vyagent.update.installed';
export const UPDATE_SNOOZE_MS = 86_400_000;

export interface UpdateSnooze {
  version: string;
  until: number;
}

export function readUpdateSnooze(): UpdateSnooze | null {
  try {
    const v = JSON.parse(localStorage.getItem(UPDATE_SNOOZE_KEY) ?? 'null') as { version?: unknown; until?: unknown } | null;
    return v && typeof v.version === 'string' && typeof v.until === 'number' ? { version: v.version, until: v.until } : null;
  } catch {
    return null;
  }
}

export function writeUpdateSnooze(version: string, until: number): void {
  try {
    localStorage.setItem(UPDATE_SNOOZE_KEY, JSON.stringify({ version, until }));
  } catch {
    // Unstored, the release is simply offered again at the next check.
  }
}

export function snoozeUpdate(version: string, duration = UPDATE_SNOOZE_MS, now: () => number = Date.now): void {
  writeUpdateSnooze(version, now() + duration);
}

/** Whether this exact version is postponed at `now`. */
export function isUpdateSnoozed(version: string, now: number, read: () => UpdateSnooze | null = readUpdateSnooze): boolean {
  const snooze = read();
  return snooze !== null && snooze.version === version && snooze.until > now;
}

export function rememberInstalledVersion(version: string): void {
  try {
    localStorage.setItem(UPDATE_INSTALLED_KEY, version);
  } catch {
    // The restart then simply shows no "installed" message.
  }
}

/** The version an install from the dialog left behind, without removing it (safe to call twice). */
export function readInstalledVersion(): string | null {
  try {
    return localStorage.getItem(UPDATE_INSTALLED_KEY);
  } catch {
    return null;
  }
}

export function forgetInstalledVersion(): void {
  try {
    localStorage.removeItem(UPDATE_INSTALLED_KEY);
  } catch {
    // Nothing to do: an unreadable record is never shown either.
  }
}

/** The stored version, removed as it is read; null when there is none. */
export function takeInstalledVersion(): string | null {
  const version = readInstalledVersion();
  if (version !== null) forgetInstalledVersion();
  return version;
}
