// How the file tree words a failure: a path the node cannot take gets the tree's own text, a failure the
// client names by a code its label.

import { errorLabel, type ConsoleLabels } from '../../ui/labels';
import { BadPathError } from './names';

export const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function pathError(labels: ConsoleLabels, err: unknown): string {
  return err instanceof BadPathError ? labels.ftBadPath : errorLabel(labels, err);
}
