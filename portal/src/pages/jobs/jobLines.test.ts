import { describe, expect, it } from 'vitest';
import {
  buildJobItems,
  defaultJobForm,
  isJobFormValid,
  JobLineError,
  parseJobLine,
  resolveJobNode,
  splitJobLines,
  type JobDevice,
  type JobForm,
} from './jobLines';
import { combineJobs, formatJobDuration, lineErrorText, loadMoreRemaining, pollDelay, type Job } from './jobsModel';

const DEVICES: JobDevice[] = [
  { nodeId: 'n_mac', label: 'mac-mini' },
  { nodeId: 'n_box1', label: 'build-box' },
  { nodeId: 'n_box2', label: ' build-box ' },
  { nodeId: 'build-box', label: 'other' },
  { nodeId: 'n_pad', label: '  ipad  ' },
  { nodeId: 'n_plain' },
];

const form = (over: Partial<JobForm>): JobForm => ({ ...defaultJobForm(), ...over });

/** What a call raised, as [line, reason, detail]; null when it returned. */
function raised(fn: () => unknown): [number, string, string] | null {
  try {
    fn();
    return null;
  } catch (e) {
    if (!(e instanceof JobLineError)) throw e;
    expect(e.name).toBe('JobLineError');
    expect(e.message).toBe(e.reason + ':' + e.detail);
    return [e.line, e.reason, e.detail];
  }
}

describe('splitJobLines', () => {
  it('keeps trimmed non-empty lines with their numbers as typed, CRLF included', () => {
    expect(splitJobLines('a\r\n\r\n  b  \n\t\nc')).toEqual([
      { line: 1, text: 'a' },
      { line: 3, text: 'b' },
      { line: 5, text: 'c' },
    ]);
    expect(splitJobLines(' \n\n')).toEqual([]);
  });
});

describe('resolveJobNode', () => {
  it.each([
    ['n_mac', 'n_mac'],
    ['mac-mini', 'n_mac'],
    ['Mac-Mini', null], // case matters
    ['ipad', 'n_pad'], // stored label with blanks around it
    ['build-box', 'build-box'], // an id wins over labels
    ['n_box2', 'n_box2'],
    ['nosuch', null],
  ])('%s → %s', (ref, id) => {
    expect(resolveJobNode(ref, DEVICES)).toBe(id);
  });

  it('raises for a label two devices share, and passes anything through without a device list', () => {
    const twins = [
      { nodeId: 'a', label: 'twin' },
      { nodeId: 'b', label: 'twin ' },
    ];
    expect(raised(() => resolveJobNode('twin', twins))).toEqual([0, 'ambiguous_node', 'twin']);
    expect(resolveJobNode('anything', [])).toBe('anything');
  });
});

describe('parseJobLine', () => {
  it.each([
    ['npm test', { text: 'npm test' }],
    ['@mac-mini:npm run build', { nodeId: 'n_mac', projectId: 'npm', text: 'run build' }],
    ['@mac-mini npm run build', { nodeId: 'n_mac', text: 'npm run build' }],
    ['@mac-mini:   npm run build', { nodeId: 'n_mac', text: 'npm run build' }],
    ['@n_mac:ws:a:b  go', { nodeId: 'n_mac', projectId: 'ws:a:b', text: 'go' }],
    ['@mac-mini\tls -la', { nodeId: 'n_mac', text: 'ls -la' }],
  ])('%s', (text, parsed) => {
    expect(parseJobLine(text, 1, DEVICES)).toEqual(parsed);
  });

  it.each([
    ['@', [4, 'unparsable', '@']],
    ['@ task', [4, 'unparsable', '@ task']],
    ['@:ws task', [4, 'unparsable', '@:ws task']],
    ['@mac-mini', [4, 'missing_task', 'mac-mini']],
    ['@mac-mini:ws', [4, 'missing_task', 'mac-mini:ws']],
    ['@nosuch', [4, 'unknown_node', 'nosuch']], // the device is checked before the task
    ['@Mac-Mini task', [4, 'unknown_node', 'Mac-Mini']],
  ] as const)('%s fails as %j', (text, err) => {
    expect(raised(() => parseJobLine(text, 4, DEVICES))).toEqual(err);
  });

  it('reports an ambiguous label with its own line number', () => {
    const twins = [...DEVICES, { nodeId: 'n_mini2', label: 'mac-mini' }];
    expect(raised(() => parseJobLine('@mac-mini x', 7, twins))).toEqual([7, 'ambiguous_node', 'mac-mini']);
    expect(parseJobLine('@n_mini2 x', 7, twins)).toEqual({ nodeId: 'n_mini2', text: 'x' });
  });
});

describe('isJobFormValid', () => {
  it.each([
    ['no task', form({ nodeId: 'A', projectId: 'P', lines: ' \n ' }), false],
    ['plain line with device and project', form({ nodeId: 'A', projectId: 'P', lines: 'ls' }), true],
    ['plain line without device', form({ projectId: 'P', lines: 'ls' }), false],
    ['plain line without project', form({ nodeId: 'A', lines: 'ls' }), false],
    ['blank-only device counts as empty', form({ nodeId: '  ', projectId: 'P', lines: 'ls' }), false],
    ['every line carries device and workspace', form({ lines: '@a:w1 x\n@b:w2 y' }), true],
    ['a line without workspace needs the project', form({ lines: '@a:w1 x\n@b y' }), false],
    ['"@b: y" has an empty workspace', form({ nodeId: 'A', lines: '@b: y' }), false],
    ['"@:w y" has an empty device', form({ projectId: 'P', lines: '@:w y' }), false],
    ['"@:w y" with a form device passes (the submit names the line)', form({ nodeId: 'A', lines: '@:w y' }), true],
  ])('%s → %s', (_, f, ok) => {
    expect(isJobFormValid(f)).toBe(ok);
  });
});

describe('buildJobItems', () => {
  it('gives lines without a prefix the form target and prefixed lines their own, keys in request order', () => {
    const items = buildJobItems(form({ nodeId: ' A ', projectId: ' P ', lines: 'git pull\n@build-box npm test\n@mac-mini:npm run build' }), [
      { nodeId: 'A', label: 'alpha' },
      { nodeId: 'n_bb', label: 'build-box' },
      { nodeId: 'n_mac', label: 'mac-mini' },
    ]);
    expect(items).toEqual([
      { nodeId: 'A', kind: 'script', projectId: 'P', command: 'git pull' },
      { nodeId: 'n_bb', kind: 'script', projectId: 'P', command: 'npm test' },
      { nodeId: 'n_mac', kind: 'script', projectId: 'npm', command: 'run build' },
    ]);
    expect(JSON.stringify(items[0])).toBe('{"nodeId":"A","kind":"script","projectId":"P","command":"git pull"}');
  });

  it('sends a batch of fully prefixed lines with an empty form target, and unknown ids without a device list', () => {
    expect(buildJobItems(form({ lines: '@x:w1 a\n@y:w2 b' }), [])).toEqual([
      { nodeId: 'x', kind: 'script', projectId: 'w1', command: 'a' },
      { nodeId: 'y', kind: 'script', projectId: 'w2', command: 'b' },
    ]);
  });

  it('leaves out an empty device and sends AI items with prompt and mode, never a time limit', () => {
    const items = buildJobItems(form({ kind: 'ai', projectId: 'P', mode: 'plan', timeoutSeconds: '30', priority: '5', lines: 'fix it' }), DEVICES);
    expect(JSON.stringify(items)).toBe('[{"kind":"ai","projectId":"P","prompt":"fix it","mode":"plan","priority":5}]');
  });

  it.each([
    ['300', 300],
    ['1', 1],
    [' 60 ', 60],
    ['0', undefined],
    ['301', undefined],
    ['2.5', undefined],
    ['1e2', undefined],
    ['', undefined],
  ])('time limit %j sends %s', (timeoutSeconds, sent) => {
    const [item] = buildJobItems(form({ nodeId: 'A', projectId: 'P', lines: 'ls', timeoutSeconds }), []);
    expect(item && 'timeoutSeconds' in item ? item.timeoutSeconds : undefined).toBe(sent);
  });

  it.each([
    ['5', 5],
    ['-200', -200],
    ['0', 0],
    ['1.5', undefined],
    ['', undefined],
    ['abc', undefined],
  ])('priority %j sends %s', (priority, sent) => {
    const [item] = buildJobItems(form({ nodeId: 'A', projectId: 'P', lines: 'ls', priority }), []);
    expect(item?.priority).toBe(sent);
  });

  it('stops at the first bad line and counts blank lines in its number', () => {
    const f = form({ nodeId: 'A', projectId: 'P', lines: 'a\n\n  @nosuch b  \n@ c' });
    expect(raised(() => buildJobItems(f, DEVICES))).toEqual([3, 'unknown_node', 'nosuch']);
    expect(buildJobItems(form({ nodeId: 'A', projectId: 'P', lines: 'a\n\n  b  ' }), DEVICES).map((i) => 'command' in i && i.command)).toEqual(['a', 'b']);
  });

  it('explains each reason with its own text', () => {
    expect(lineErrorText(new JobLineError(3, 'unknown_node', 'x'))).toEqual({ key: 'jobs.errUnknownNode', vars: { n: 3, ref: 'x' } });
    expect(lineErrorText(new JobLineError(2, 'missing_task', 'm')).key).toBe('jobs.errMissingTask');
    expect(lineErrorText(new JobLineError(2, 'ambiguous_node', 'm')).key).toBe('jobs.errAmbiguousNode');
    expect(lineErrorText(new JobLineError(1, 'unparsable', '@')).key).toBe('jobs.errUnparsable');
  });
});

describe('job list rules', () => {
  const job = (id: string): Job => ({ id, status: 'queued', title: id, spec: { kind: 'script', projectId: 'p' }, createdAt: '', attempts: 0 });
  const ids = (list: Job[]) => list.map((j) => j.id);

  it('combines pages: replace, append without repeats, merge keeps what the fresh page lacks in order', () => {
    const shown = ['a', 'b', 'c', 'd'].map(job);
    expect(ids(combineJobs(shown, ['x', 'a'].map(job), 'replace'))).toEqual(['x', 'a']);
    expect(ids(combineJobs(shown, ['c', 'e'].map(job), 'append'))).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(ids(combineJobs(shown, ['n', 'b'].map(job), 'merge'))).toEqual(['n', 'b', 'a', 'c', 'd']);
  });

  it('waits 4 s, and after failures 8, 16, then 32 s for good', () => {
    expect([0, 1, 2, 3, 4, 10].map(pollDelay)).toEqual([4000, 8000, 16000, 32000, 32000, 32000]);
  });

  it('offers the rest of all statuses until a later page comes back empty', () => {
    const counts = { queued: 3, running: 2, done: 5, failed: 6, cancelled: 4 };
    expect(loadMoreRemaining(5, counts, false)).toBe(15);
    expect(loadMoreRemaining(5, counts, true)).toBeNull();
    expect(loadMoreRemaining(20, counts, false)).toBeNull();
  });

  it.each([
    ['2026-01-01T10:00:00.000Z', '2026-01-01T10:00:00.850Z', '850ms'],
    ['2026-01-01T10:00:00.000Z', '2026-01-01T10:01:01.400Z', '61s'],
    ['2026-01-01T10:00:00.000Z', '2026-01-01T10:00:00.999Z', '999ms'],
    ['2026-01-01T10:00:05.000Z', '2026-01-01T10:00:00.000Z', '0ms'],
    ['2026-01-01T10:00:00.000Z', null, null],
  ])('duration %s → %s is %s', (start, end, text) => {
    expect(formatJobDuration(start, end)).toBe(text);
  });
});
