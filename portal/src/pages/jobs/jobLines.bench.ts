// @vitest-environment node
// A large pasted batch: 10,000 job lines (plain, "@device", "@device:workspace", blank lines between) against
// a list of 500 devices, split, parsed and built into request items on every submit and validity check.
// The goal is that a batch this size stays well under a frame's worth of work per check.

import { bench, describe } from 'vitest';
import { buildJobItems, defaultJobForm, isJobFormValid, splitJobLines, type JobDevice } from './jobLines';

const DEVICES: JobDevice[] = Array.from({ length: 500 }, (_, i) => ({ nodeId: 'n_' + i.toString(36), label: ' box-' + i + ' ' }));

const lines: string[] = [];
for (let i = 0; i < 10_000; i++) {
  const d = i % 500;
  if (i % 3 === 0) lines.push('npm run build -- --filter pkg-' + i);
  else if (i % 3 === 1) lines.push('@box-' + d + ' git pull --ff-only && make test TARGET=' + i);
  else lines.push('  @n_' + d.toString(36) + ':p_' + (i % 17) + '   echo "job ' + i + '"  ');
  if (i % 10 === 0) lines.push('');
}
const form = { ...defaultJobForm(), nodeId: 'n_0', projectId: 'p_main', lines: lines.join('\n'), timeoutSeconds: '120', priority: '3' };

// A builder that dropped lines would look fast: check the whole batch once.
if (buildJobItems(form, DEVICES).length !== 10_000) throw new Error('the batch did not build 10,000 items');

describe('10,000 job lines', () => {
  bench('split', () => {
    splitJobLines(form.lines);
  });
  bench('validity check', () => {
    isJobFormValid(form);
  });
  bench('parse and build against 500 devices', () => {
    buildJobItems(form, DEVICES);
  });
});
