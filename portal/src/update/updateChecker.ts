// The background release check of the desktop build: a first look shortly after start, then one every
// few hours counted from the end of the previous check. Each version is reported once per checker, and a
// postponed version not before its snooze ends; what is reported is also fetched ahead (the preload), so
// that "Update now" needs no wait for the download.

import { checkForUpdate, downloadUpdate, isDesktopBuild, type UpdateInfo } from '../lib/desktop';
import { isUpdateSnoozed, readUpdateSnooze, type UpdateSnooze } from './updateSnooze';

export const UPDATE_FIRST_CHECK_MS = 30_000;
export const UPDATE_INTERVAL_MS = 21_600_000;

type Check = () => Promise<UpdateInfo | null>;
type Preload = (release: UpdateInfo) => void;

/** Starts the native download without waiting for it; a failed preload only means the install downloads. */
const defaultPreload: Preload = () => {
  void downloadUpdate().catch(() => {});
};

function runPreload(preload: Preload, release: UpdateInfo): void {
  try {
    preload(release);
  } catch {
    // The release is offered all the same; installing downloads it again.
  }
}

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export interface UpdateCheckerOptions {
  firstDelayMs?: number;
  intervalMs?: number;
  now?: () => number;
  check?: Check;
  preload?: Preload;
  readSnooze?: () => UpdateSnooze | null;
  onUpdate?: (release: UpdateInfo) => void;
  onError?: (message: string) => void;
}

/** Starts the periodic check; answers the function that stops it. Outside the desktop build it does nothing. */
export function startUpdateChecker(options: UpdateCheckerOptions = {}): () => void {
  if (!isDesktopBuild()) return () => {};
  const {
    firstDelayMs = UPDATE_FIRST_CHECK_MS,
    intervalMs = UPDATE_INTERVAL_MS,
    now = Date.now,
    check = checkForUpdate,
    preload = defaultPreload,
    readSnooze = readUpdateSnooze,
    onUpdate,
    onError,
  } = options;
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastReported: string | null = null;

  const schedule = (delay: number) => {
    if (stopped) return;
    clearTimeout(timer);
    timer = setTimeout(() => void tick(), delay);
  };

  const tick = async () => {
    if (stopped) return;
    try {
      const release = await check();
      if (stopped) return;
      if (release && release.version !== lastReported && !isUpdateSnoozed(release.version, now(), readSnooze)) {
        lastReported = release.version;
        runPreload(preload, release);
        onUpdate?.(release);
      }
    } catch (err) {
      if (stopped) return;
      onError?.(messageOf(err));
    }
    schedule(intervalMs);
  };

  schedule(firstDelayMs);
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}

export interface CheckNowOptions {
  check?: Check;
  preload?: Preload;
  onUpdate?: (release: UpdateInfo) => void;
}

/** One check asked for by the user: snoozes and earlier reports do not matter. A failed check rejects. */
export async function checkUpdateNow(options: CheckNowOptions = {}): Promise<UpdateInfo | null> {
  const { check = checkForUpdate, preload = defaultPreload, onUpdate } = options;
  const release = await check();
  if (release) {
    runPreload(preload, release);
    onUpdate?.(release);
  }
  return release ?? null;
}
