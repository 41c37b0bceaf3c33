import { describe, expect, it } from 'vitest';
import { moveAfterWrites, pathAfterMoves, writeAfterMoves } from './moveGate';

function deferred<T = void>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}
const tick = () => new Promise((r) => setTimeout(r, 0));

describe('pathAfterMoves', () => {
  it.each([
    ['a/b.md', [{ from: 'a', to: 'c' }], 'c/b.md'],
    ['a', [{ from: 'a', to: 'c' }], 'c'],
    ['ab/b.md', [{ from: 'a', to: 'c' }], 'ab/b.md'],
    ['x/y/z', [{ from: 'q', to: 'r' }, { from: 'x/y', to: 'w/y' }], 'w/y/z'],
    ['x', [], 'x'],
  ])('%s after %j is %s', (path, moved, expected) => {
    expect(pathAfterMoves(path, moved)).toBe(expected);
  });
});

describe('writes and moves in order', () => {
  it('a write asked for during a move waits for it and goes to the new path', async () => {
    const client = {};
    const log: string[] = [];
    const renamed = deferred();
    const moving = moveAfterWrites(client, 'p', ['docs'], async () => {
      log.push('rename');
      await renamed.promise;
      return { path: 'papers' };
    }, (a) => [{ from: 'docs', to: a.path }]);
    await tick();
    const writing = writeAfterMoves(client, 'p', 'docs/one.md', async (at) => void log.push(`write ${at}`));
    await tick();
    expect(log).toEqual(['rename']);
    renamed.resolve();
    await moving;
    expect(await writing).toBe('papers/one.md');
    expect(log).toEqual(['rename', 'write papers/one.md']);
  });

  it('a move waits for a write below it in flight; writes elsewhere and in other projects do not hold it', async () => {
    const client = {};
    const log: string[] = [];
    const landed = deferred();
    const writing = writeAfterMoves(client, 'p', 'docs/one.md', async (at) => {
      await landed.promise;
      log.push(`write ${at}`);
    });
    void writeAfterMoves(client, 'p', 'other.md', () => new Promise(() => undefined));
    void writeAfterMoves(client, 'q', 'docs/one.md', () => new Promise(() => undefined));
    const moving = moveAfterWrites(client, 'p', ['docs'], async () => void log.push('rename'), () => [{ from: 'docs', to: 'papers' }]);
    await tick();
    expect(log).toEqual([]);
    landed.resolve();
    await Promise.all([writing, moving]);
    expect(log).toEqual(['write docs/one.md', 'rename']);
  });

  it('a failed move lets the waiting write go to the old path, and its error reaches the mover', async () => {
    const client = {};
    const failing = deferred();
    const moving = moveAfterWrites(client, 'p', ['docs'], () => failing.promise, () => [{ from: 'docs', to: 'papers' }]);
    const writing = writeAfterMoves(client, 'p', 'docs/one.md', async () => undefined);
    failing.reject(new Error('refused'));
    await expect(moving).rejects.toThrow('refused');
    expect(await writing).toBe('docs/one.md');
  });

  it('a failed write is the caller\'s to see, and a later move does not wait for it', async () => {
    const client = {};
    await expect(writeAfterMoves(client, 'p', 'a.md', async () => Promise.reject(new Error('disk full')))).rejects.toThrow('disk full');
    await expect(moveAfterWrites(client, 'p', ['a.md'], async () => 'ok', () => [])).resolves.toBe('ok');
  });
});
