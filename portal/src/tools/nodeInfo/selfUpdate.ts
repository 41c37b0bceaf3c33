// Following a node's engine update: the node downloads, replaces its program and restarts on its own; the
// panel only polls it until it answers with another version, reports a new install error, or time runs out.

export const SELF_UPDATE_POLL_MS = 3_000;
export const SELF_UPDATE_DEADLINE_MS = 300_000;

export type SelfUpdatePhase = 'idle' | 'installing' | 'restarting' | 'done' | 'failed';

export interface SelfUpdateState {
  enabled?: boolean;
  channel?: string;
  manifestUrl?: string;
  serviceManager?: string | null;
  currentVersion?: string;
  reason?: string;
  lastError?: string | null;
}

export interface SelfUpdateCheck {
  channel?: string;
  manifestUrl?: string;
  currentVersion?: string;
  updateAvailable?: boolean;
  latestVersion?: string;
  notes?: string;
  reason?: string;
}

const TOO_OLD = /未知路由|not_found|unknown route/i;

/** A node that predates self-update answers 404 or names the route unknown. */
export function isSelfUpdateMissing(err: unknown): boolean {
  const e = err as { status?: unknown; message?: unknown } | null;
  if (e && e.status === 404) return true;
  const message = e && typeof e.message === 'string' ? e.message : String(err ?? '');
  return TOO_OLD.test(message);
}

const given = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** The state after a check: what the status call knew about the node wins over the check's answer. */
export function mergeCheck(state: SelfUpdateState | null, check: SelfUpdateCheck): SelfUpdateState {
  const merged: SelfUpdateState = {
    enabled: state?.enabled ?? true,
    channel: state?.channel || check.channel,
    manifestUrl: state?.manifestUrl || check.manifestUrl,
    serviceManager: state?.serviceManager ?? null,
    currentVersion: check.currentVersion,
    lastError: state?.lastError ?? null,
  };
  if (!check.updateAvailable && given(check.reason)) merged.reason = check.reason;
  return merged;
}

/** Why an install ended: the new version, the node's install error, or the deadline. */
export interface InstallDetail {
  version?: string;
  error?: string;
  timeout?: boolean;
}

export interface FollowInstallOptions {
  client: { selfUpdateStatus(projectId?: string): Promise<any>; getNodeHost(projectId: string): Promise<any> };
  projectId?: string;
  /** The version being left; another one from the host means the update went through. */
  fromVersion: string | null;
  /** The install error the node reported before this install; only a different one counts. */
  lastError: string | null;
  onPhase: (phase: SelfUpdatePhase, detail?: InstallDetail) => void;
  onUpdated?: (version: string) => void;
  now?: () => number;
}

/** Polls until the install ends; answers a stop function after which nothing is reported. */
export function followInstall(options: FollowInstallOptions): () => void {
  const { client, projectId, fromVersion, lastError, onPhase, onUpdated } = options;
  const now = options.now ?? Date.now;
  const deadline = now() + SELF_UPDATE_DEADLINE_MS;
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const wait = () => new Promise<void>((resolve) => (timer = setTimeout(resolve, SELF_UPDATE_POLL_MS)));

  const run = async () => {
    for (let waits = 1; ; waits++) {
      await wait();
      if (stopped) return;
      if (now() >= deadline) return onPhase('failed', { timeout: true });
      if (waits % 3 === 0) {
        const status: SelfUpdateState | null = await client.selfUpdateStatus(projectId).catch(() => null);
        if (stopped) return;
        if (given(status?.lastError) && status.lastError !== lastError) return onPhase('failed', { error: status.lastError });
      }
      let version: unknown;
      try {
        version = ((await client.getNodeHost(projectId ?? '')) as { version?: unknown } | null)?.version;
      } catch {
        if (!stopped) onPhase('restarting');
        continue;
      }
      if (stopped) return;
      if (given(version) && version !== fromVersion) {
        onPhase('done', { version });
        onUpdated?.(version);
        return;
      }
      onPhase('installing');
    }
  };
  void run();
  return () => {
    stopped = true;
    if (timer !== null) clearTimeout(timer);
  };
}
