import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import {
  checkPlanNames,
  planFromFolderInput,
  readDesktopClipboardFiles,
  renameUploadRoots,
  uploadFilePlan,
  uploadRoots,
  walkDroppedEntries,
  type UploadPlan,
  type WalkEntry,
} from './uploadPlan';

// The caller's unique-name rule, as the console gives it: name-2, name-3, ... compared in lower case.
function uniqueFileName(name: string, taken: ReadonlySet<string>): string {
  if (!taken.has(name.toLowerCase())) return name;
  for (let n = 2; ; n++) if (!taken.has(`${name}-${n}`.toLowerCase())) return `${name}-${n}`;
}

const plan = (paths: string[], emptyDirs: string[] = [], size = 3): UploadPlan => ({
  files: paths.map((path) => ({ path, size, base64: async () => btoa(path) })),
  emptyDirs,
  skipped: 0,
});

afterEach(() => {
  delete (window as { __VY_SHELL__?: unknown }).__VY_SHELL__;
});

describe('upload plans', () => {
  it('renames a copied folder Docs to Docs-2 when uploads holds docs, and every path below it', () => {
    const p = plan(['Docs/a.txt', 'Docs/sub/b.txt', 'note.md'], ['Docs/empty']);
    expect(uploadRoots(p)).toEqual(['Docs', 'note.md']);
    const taken = new Set(['docs']);
    const renamed = renameUploadRoots(p, taken, uniqueFileName);
    expect(renamed.files.map((f) => f.path)).toEqual(['Docs-2/a.txt', 'Docs-2/sub/b.txt', 'note.md']);
    expect(renamed.emptyDirs).toEqual(['Docs-2/empty']);
    expect([...taken].sort()).toEqual(['docs', 'docs-2', 'note.md']);
    const free = plan(['x.txt']);
    expect(renameUploadRoots(free, new Set(), uniqueFileName)).toBe(free);
  });

  it('writes below the folder and never outside it; too large and failed files are reported, empty folders made', async () => {
    const writes: string[] = [];
    const client = {
      writeFileBase64: vi.fn(async (_p: string, path: string) => {
        if (path.endsWith('bad.txt')) throw new Error('disk full');
        writes.push(path);
      }),
      createDir: vi.fn(async () => undefined),
    } as unknown as Pick<NodeClient, 'writeFileBase64' | 'createDir'>;
    const p = plan(['../../etc/passwd', '/abs/x.txt', 'a\\..\\b.txt', 'C:/win/c.txt', 'bad.txt', 'My Docs/notes .txt'], ['../up', '', 'Empty Dir.']);
    p.files.push({ path: 'big.bin', size: 11 * 1024 * 1024, base64: async () => '' });
    const result = await uploadFilePlan(client, 'p', p, 'uploads');
    // Names stay as given; a path that would leave the folder is refused, never rewritten.
    expect(writes).toEqual(['uploads/abs/x.txt', 'uploads/My Docs/notes .txt']);
    expect(result).toEqual({
      refused: ['../../etc/passwd', 'a\\..\\b.txt', 'C:/win/c.txt', '../up'],
      saved: 2,
      emptyDirs: 1,
      tooLarge: ['big.bin'],
      failed: [{ path: 'bad.txt', error: new Error('disk full') }],
      skipped: 0,
    });
    expect(client.createDir).toHaveBeenCalledWith('p', 'uploads/Empty Dir.');
  });

  it('keeps names as they are and refuses only those the node cannot take, by its system', () => {
    const p = plan(['My Docs/a b.txt', 'My Docs/con.txt', 'x/what?.md', 'trail./f', 'ok/\u0001bell'], []);
    const elsewhere = checkPlanNames(p, false);
    expect(elsewhere.plan.files.map((f) => f.path)).toEqual(['My Docs/a b.txt', 'My Docs/con.txt', 'x/what?.md', 'trail./f']);
    expect(elsewhere.refusedNames).toEqual(['\u0001bell']);
    const windows = checkPlanNames(p, true);
    expect(windows.plan.files.map((f) => f.path)).toEqual(['My Docs/a b.txt']);
    expect(windows.refusedNames).toEqual(['con.txt', 'what?.md', 'trail.', '\u0001bell']);
    expect(windows.refused).toEqual(['My Docs/con.txt', 'x/what?.md', 'trail./f', 'ok/\u0001bell']);
  });

  it('reads the desktop clipboard through the shell: nothing outside it, files read only when written', async () => {
    expect(await readDesktopClipboardFiles()).toBeNull();
    const invoke = vi.fn(async (cmd: string, args?: { path?: string }) => {
      if (cmd === 'clipboard_paths') return ['/home/u/Docs'];
      if (cmd === 'scan_local_paths') return { files: [{ path: 'Docs/a.txt', abs: '/home/u/Docs/a.txt', size: 2 }], dirs: ['Docs/e'], skipped: 1 };
      if (cmd === 'read_local_file') return 'QUI=' + args?.path;
      return null;
    });
    (window as { __VY_SHELL__?: unknown }).__VY_SHELL__ = { invoke };
    const read = await readDesktopClipboardFiles();
    expect([read?.files.map((f) => f.path), read?.emptyDirs, read?.skipped]).toEqual([['Docs/a.txt'], ['Docs/e'], 1]);
    expect(invoke).not.toHaveBeenCalledWith('read_local_file', expect.anything());
    expect(await read!.files[0]!.base64()).toBe('QUI=/home/u/Docs/a.txt');
    invoke.mockImplementation(async () => []);
    expect(await readDesktopClipboardFiles()).toBeNull();
  });

  it('takes the files of a folder picker with their relative paths, at most 500', () => {
    const picked = (rel: string) => Object.assign(new File(['x'], rel.split('/').pop()!), { webkitRelativePath: rel });
    expect(planFromFolderInput([new File(['x'], 'loose.txt')])).toBeNull();
    const many = Array.from({ length: 502 }, (_, i) => picked(`Pics\\sub/${i}.png`));
    const p = planFromFolderInput([new File(['x'], 'loose.txt'), ...many])!;
    expect([p.files.length, p.skipped, p.files[0]!.path, p.emptyDirs]).toEqual([500, 2, 'Pics/sub/0.png', []]);
  });
});

// Fake file-system entries as a drop gives them: folders hand out their entries in batches of 100.
type Fake = WalkEntry & Record<string, unknown>;
const file = (name: string, size = 1, unreadable = false): Fake => ({
  name,
  isFile: true,
  isDirectory: false,
  file: (ok: (f: File) => void, fail: (e: unknown) => void) => (unreadable ? fail(new Error('gone')) : ok(new File([new Uint8Array(size)], name))),
});
const dir = (name: string, children: Fake[], failAfterBatches = Infinity): Fake => ({
  name,
  isFile: false,
  isDirectory: true,
  createReader: () => {
    let at = 0;
    let batches = 0;
    return {
      readEntries: (ok: (b: WalkEntry[]) => void, fail: (e: unknown) => void) => {
        if (batches++ >= failAfterBatches) return fail(new Error('read error'));
        const batch = children.slice(at, at + 100);
        at += batch.length;
        ok(batch);
      },
    };
  },
});

describe('folder walk of a drop', () => {
  it('collects 500 of 600 files depth first, counts the rest as skipped and keeps empty folders', async () => {
    const files = Array.from({ length: 600 }, (_, i) => file(`f${String(i).padStart(3, '0')}.txt`));
    const tree = dir('proj', [dir('empty', []), dir('a', files.slice(0, 250)), dir('b', [dir('deep', [])]), ...files.slice(250)]);
    const plan = await walkDroppedEntries([tree, file('late.txt')]);
    expect(plan.files.length).toBe(500);
    expect(plan.skipped).toBe(101);
    expect(plan.files[0]!.path).toBe('proj/a/f000.txt');
    expect(plan.files[250]!.path).toBe('proj/f250.txt');
    // A folder holding only an empty folder added no file either; making both costs one request more.
    expect(plan.emptyDirs).toEqual(['proj/empty', 'proj/b/deep', 'proj/b']);
  });

  it('a folder whose reading fails keeps what was read and is never taken as empty; unreadable files are left out', async () => {
    const broken = dir('broken', Array.from({ length: 150 }, (_, i) => file(`x${i}`)), 1);
    const nothingRead = dir('nothing', [file('y')], 0);
    const plan = await walkDroppedEntries([dir('top', [broken, nothingRead, file('bad', 1, true), file('ok.txt', 3)])]);
    expect(plan.files.map((f) => f.path)).toEqual([...Array.from({ length: 100 }, (_, i) => `top/broken/x${i}`), 'top/ok.txt']);
    expect(plan.emptyDirs).toEqual([]);
    expect([plan.skipped, plan.files[100]!.size]).toEqual([0, 3]);
  });
});
