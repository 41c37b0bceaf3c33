// An open editor's write and a rename or move of its file must not cross on the node: a write sent to the old
// path after the move has landed would put the file (and its folders) back there, and the moved file would
// lack the edit. So a move first waits for the writes below it that are on their way, and a write to a path
// that is being moved waits for the move and goes where the file went.

export interface MovedPath {
  from: string;
  to: string;
}

interface Move {
  projectId: string;
  from: readonly string[];
  done: Promise<readonly MovedPath[]>;
}

interface Write {
  projectId: string;
  path: string;
  done: Promise<unknown>;
}

// Per client: two nodes may both have a project of the same id.
const gates = new WeakMap<object, { moves: Set<Move>; writes: Set<Write> }>();

function gateOf(client: object) {
  let gate = gates.get(client);
  if (!gate) gates.set(client, (gate = { moves: new Set(), writes: new Set() }));
  return gate;
}

const isSameOrInside = (path: string, folder: string) => path === folder || path.startsWith(folder + '/');

/** Where `path` is after `moved` (it or a folder above it moved), or `path` itself. */
export function pathAfterMoves(path: string, moved: readonly MovedPath[]): string {
  for (const { from, to } of moved) if (isSameOrInside(path, from)) return to + path.slice(from.length);
  return path;
}

/**
 * Runs `move` (a rename or move of the paths `from`) once the writes below them in flight have landed; writes
 * asked for meanwhile wait for it. `moved` says where each path went; a failed move moves nothing.
 */
export async function moveAfterWrites<T>(
  client: object,
  projectId: string,
  from: readonly string[],
  move: () => Promise<T>,
  moved: (answer: T) => readonly MovedPath[],
): Promise<T> {
  const gate = gateOf(client);
  let settle: (m: readonly MovedPath[]) => void = () => undefined;
  const entry: Move = { projectId, from, done: new Promise((resolve) => (settle = resolve)) };
  gate.moves.add(entry);
  let result: readonly MovedPath[] = [];
  try {
    const below = [...gate.writes].filter((w) => w.projectId === projectId && from.some((f) => isSameOrInside(w.path, f)));
    await Promise.allSettled(below.map((w) => w.done));
    const answer = await move();
    result = moved(answer);
    return answer;
  } finally {
    gate.moves.delete(entry);
    settle(result);
  }
}

/** Runs `write` at `path`, or where a move in progress takes it; answers the path written. */
export async function writeAfterMoves(
  client: object,
  projectId: string,
  path: string,
  write: (path: string) => Promise<unknown>,
): Promise<string> {
  const gate = gateOf(client);
  let at = path;
  for (;;) {
    const move = [...gate.moves].find((m) => m.projectId === projectId && m.from.some((f) => isSameOrInside(at, f)));
    if (!move) break;
    at = pathAfterMoves(at, await move.done);
  }
  // Registered in the same turn as the last look at the moves: a move that starts later waits for it.
  const entry: Write = { projectId, path: at, done: write(at) };
  gate.writes.add(entry);
  try {
    await entry.done;
  } finally {
    gate.writes.delete(entry);
  }
  return at;
}
