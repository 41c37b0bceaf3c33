// Reads of project files for previews: each path read once (later askers share the answer, also while
// it is in flight), at most `limit` reads running at once, the rest queued in order.

export interface ReadCache<T> {
  get: (path: string) => Promise<T>;
  /** Forgets every answer and drops queued reads; reads in flight finish unheard. */
  clear: () => void;
}

export function createReadCache<T>(read: (path: string) => Promise<T>, limit = 4): ReadCache<T> {
  let answers = new Map<string, Promise<T>>();
  let queue: Array<() => void> = [];
  let running = 0;

  const next = () => {
    while (running < limit && queue.length > 0) queue.shift()!();
  };

  return {
    get(path) {
      const known = answers.get(path);
      if (known) return known;
      const answer = new Promise<T>((resolve, reject) => {
        queue.push(() => {
          running++;
          read(path)
            .then(resolve, reject)
            .finally(() => {
              running--;
              next();
            });
        });
      });
      answers.set(path, answer);
      next();
      return answer;
    },
    clear() {
      answers = new Map();
      queue = [];
    },
  };
}

/** The size limit of files read to show or inline. */
export const PREVIEW_MAX_BYTES = 10 * 1024 * 1024;
