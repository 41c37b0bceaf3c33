// Where an editor's text goes when the tab closes and its file changed meanwhile: a new file beside it
// ("notes.edits.md", then "notes.edits-2.md"…), so that neither the newer file nor the edits are lost.

import type { NodeClient } from '../../lib/node/types';

const MAX_TRIES = 50;

const isTaken = (e: unknown) => {
  const { status, code, message } = (e ?? {}) as { status?: unknown; code?: unknown; message?: unknown };
  return status === 409 || code === 'exists' || (typeof message === 'string' && /exist/i.test(message));
};

/** The names tried for the copy of `path`, in order. */
export function copyCandidates(path: string, count = MAX_TRIES): string[] {
  const cut = path.lastIndexOf('/');
  const dir = path.slice(0, cut + 1);
  const base = path.slice(cut + 1);
  const dot = base.lastIndexOf('.');
  const [stem, ext] = dot > 0 ? [base.slice(0, dot), base.slice(dot)] : [base, ''];
  return Array.from({ length: count }, (_, i) => `${dir}${stem}.edits${i === 0 ? '' : `-${i + 1}`}${ext}`);
}

/** Writes `text` to the first free name beside `path`; answers that path. */
export async function saveCopyBeside(client: Pick<NodeClient, 'createFile'>, projectId: string, path: string, text: string): Promise<string> {
  let last: unknown = null;
  for (const candidate of copyCandidates(path)) {
    try {
      await client.createFile(projectId, candidate, text);
      return candidate;
    } catch (e) {
      if (!isTaken(e)) throw e;
      last = e;
    }
  }
  throw last instanceof Error ? last : new Error(String(last));
}
