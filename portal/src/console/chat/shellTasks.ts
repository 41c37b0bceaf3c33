// The project's background shell tasks as the chat shows them: only the running ones, each with the time
// it started (the node reports how long it has run).

export interface ShellTask {
  task_id: string;
  command: string;
  status: string;
  running: boolean;
  exit_code: number | null;
  signal: string | null;
  duration_ms: number;
  /** Milliseconds: the time the list was read minus `duration_ms`. */
  started_at: number;
}

/** The running tasks of a list the node gave (from a read or a notification), timed from `now`. */
export function runningShellTasks(list: unknown, now: number): ShellTask[] {
  if (!Array.isArray(list)) return [];
  const out: ShellTask[] = [];
  for (const raw of list) {
    if (!raw || typeof raw !== 'object') continue;
    const t = raw as Record<string, unknown>;
    if (t.running !== true) continue;
    const duration = typeof t.duration_ms === 'number' && Number.isFinite(t.duration_ms) ? Math.max(0, t.duration_ms) : 0;
    out.push({
      task_id: String(t.task_id ?? ''),
      command: typeof t.command === 'string' ? t.command : String(t.command ?? ''),
      status: String(t.status ?? ''),
      running: true,
      exit_code: typeof t.exit_code === 'number' ? t.exit_code : null,
      signal: typeof t.signal === 'string' ? t.signal : null,
      duration_ms: duration,
      started_at: now - duration,
    });
  }
  return out;
}

/** Same tasks in the same order (id, command, running): the shown list stays and its clocks do not jump. */
export function sameShellTasks(a: readonly ShellTask[], b: readonly ShellTask[]): boolean {
  return a.length === b.length && a.every((t, i) => t.task_id === b[i]!.task_id && t.command === b[i]!.command && t.running === b[i]!.running);
}
