// Postponing an offered release: the same version is not offered again until the snooze ends.

export const UPDATE_SNOOZE_KEY = 'vyagent.update.snoozed';
export const UPDATE_SNOOZE_MS = 86_400_000;

export function readUpdateSnooze(): { version: string; until: number } | null {
  try {
    const v = JSON.parse(localStorage.getItem(UPDATE_SNOOZE_KEY) ?? 'null') as { version?: unknown; until?: unknown } | null;
    return v && typeof v.version === 'string' && typeof v.until === 'number' ? { version: v.version, until: v.until } : null;
  } catch {
    return null;
  }
}

export function snoozeUpdate(version: string, duration = UPDATE_SNOOZE_MS, now: () => number = Date.now): void {
  try {
    localStorage.setItem(UPDATE_SNOOZE_KEY, JSON.stringify({ version, until: now() + duration }));
  } catch {
    // Unstored, the release is simply offered again at the next check.
  }
}
