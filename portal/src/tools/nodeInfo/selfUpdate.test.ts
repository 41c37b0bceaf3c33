import { afterEach, describe, expect, it, vi } from 'vitest';
import { followInstall, isSelfUpdateMissing, mergeCheck, SELF_UPDATE_DEADLINE_MS, SELF_UPDATE_POLL_MS, type SelfUpdatePhase } from './selfUpdate';

type Reply = { version?: string } | Error;

/** A node whose host answers follow `hosts` (the last one repeats) and whose status reports `lastErrors`. */
function fakeNode(hosts: Reply[], lastErrors: (string | null)[] = []) {
  let h = 0;
  let s = 0;
  return {
    getNodeHost: vi.fn(async () => {
      const r = hosts[Math.min(h++, hosts.length - 1)];
      if (r instanceof Error) throw r;
      return r;
    }),
    selfUpdateStatus: vi.fn(async () => ({ lastError: lastErrors[Math.min(s++, Math.max(0, lastErrors.length - 1))] ?? null })),
  };
}

const down = new Error('Failed to fetch');

async function follow(node: ReturnType<typeof fakeNode>, waits: number, lastError: string | null = null) {
  const phases: Array<[SelfUpdatePhase, unknown]> = [];
  const onUpdated = vi.fn();
  const stop = followInstall({ client: node, projectId: 'p1', fromVersion: '1.0.0', lastError, onPhase: (p, d) => phases.push([p, d]), onUpdated });
  for (let i = 0; i < waits; i++) await vi.advanceTimersByTimeAsync(SELF_UPDATE_POLL_MS);
  return { phases, onUpdated, stop };
}

describe('followInstall', () => {
  afterEach(() => vi.useRealTimers());

  const I = ['installing', undefined] as const;
  it.each([
    { name: 'a new version on the first answer ends done, once', hosts: [{ version: '1.1.0' }], want: [['done', { version: '1.1.0' }]], waits: 1, updated: 1 },
    {
      name: 'unreachable, then the same version, then the new one',
      hosts: [down, { version: '1.0.0' }, { version: '1.2.0' }],
      waits: 3,
      want: [['restarting', undefined], I, ['done', { version: '1.2.0' }]],
      updated: 1,
    },
    { name: 'a new install error on the third wait fails at once, though the host answers', errors: ['disk full'], waits: 3, want: [I, I, ['failed', { error: 'disk full' }]] },
    { name: 'a new install error on the sixth wait', errors: [null, 'disk full'], waits: 6, want: [I, I, I, I, I, ['failed', { error: 'disk full' }]] },
    { name: 'the install error noted before does not count', errors: ['old'], noted: 'old', waits: 3, want: [I, I, I] },
    { name: 'a failing status call is ignored', statusFails: true, waits: 3, want: [I, I, I] },
  ])('$name', async ({ hosts = [{ version: '1.0.0' }], errors = [], noted = null, statusFails = false, waits, want, updated = 0 }) => {
    vi.useFakeTimers();
    const node = fakeNode([...hosts], [...errors]);
    if (statusFails) node.selfUpdateStatus.mockRejectedValue(new Error('boom'));
    const { phases, onUpdated, stop } = await follow(node, waits, noted);
    expect(phases).toEqual(want);
    expect(onUpdated).toHaveBeenCalledTimes(updated);
    // Nothing more happens once the install ended (or was stopped).
    stop();
    await vi.advanceTimersByTimeAsync(SELF_UPDATE_POLL_MS * 5);
    expect(phases).toEqual(want);
  });

  it('status is read on every third wait only', async () => {
    vi.useFakeTimers();
    const node = fakeNode([{ version: '1.0.0' }]);
    const { stop } = await follow(node, 7);
    stop();
    expect([node.getNodeHost.mock.calls.length, node.selfUpdateStatus.mock.calls.length]).toEqual([7, 2]);
    expect(node.getNodeHost).toHaveBeenCalledWith('p1');
  });

  it('a node unreachable for five minutes ends failed by the deadline', async () => {
    vi.useFakeTimers();
    const node = fakeNode([down]);
    const { phases } = await follow(node, SELF_UPDATE_DEADLINE_MS / SELF_UPDATE_POLL_MS);
    expect(phases.at(-1)).toEqual(['failed', { timeout: true }]);
    expect(phases.slice(0, -1).every(([p]) => p === 'restarting')).toBe(true);
  });

  it('stopping while a poll is in flight drops its answer', async () => {
    vi.useFakeTimers();
    let answer: (v: { version: string }) => void = () => {};
    const node = fakeNode([]);
    node.getNodeHost.mockImplementation(() => new Promise((r) => (answer = r)));
    const phases: unknown[] = [];
    const onUpdated = vi.fn();
    const stop = followInstall({ client: node, fromVersion: '1.0.0', lastError: null, onPhase: (p) => phases.push(p), onUpdated });
    await vi.advanceTimersByTimeAsync(SELF_UPDATE_POLL_MS);
    stop();
    answer({ version: '2.0.0' });
    await vi.advanceTimersByTimeAsync(0);
    expect([phases, onUpdated.mock.calls.length]).toEqual([[], 0]);
  });
});

describe('self-update answers', () => {
  it.each([
    [Object.assign(new Error('x'), { status: 404 }), true],
    [new Error('未知路由: /api/v1/node/self-update'), true],
    [new Error('Unknown Route'), true],
    [new Error('not_found'), true],
    [Object.assign(new Error('boom'), { status: 500 }), false],
  ])('%s means too old: %s', (err, want) => expect(isSelfUpdateMissing(err)).toBe(want));

  it('a check keeps what the status knew and takes the reason only when there is no update', () => {
    const state = { enabled: false, channel: 'beta', manifestUrl: '', serviceManager: 'systemd', currentVersion: '1.0.0', reason: 'old' };
    expect(mergeCheck(state, { channel: 'stable', manifestUrl: 'https://m', currentVersion: '1.0.1', updateAvailable: false, reason: 'up to date' })).toEqual({
      enabled: false,
      channel: 'beta',
      manifestUrl: 'https://m',
      serviceManager: 'systemd',
      currentVersion: '1.0.1',
      lastError: null,
      reason: 'up to date',
    });
    expect(mergeCheck(null, { channel: 'stable', updateAvailable: true, reason: 'ignored', currentVersion: '1' })).toEqual({
      enabled: true,
      channel: 'stable',
      manifestUrl: undefined,
      serviceManager: null,
      currentVersion: '1',
      lastError: null,
    });
  });
});
