import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import { uniqueFileName } from '../composer/fileNames';
import { readDesktopClipboardFiles, renameUploadRoots, uploadFilePlan, uploadRoots, type UploadPlan } from './uploadPlan';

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
    const p = plan(['../../etc/passwd', '/abs/x.txt', 'a\\..\\b.txt', 'bad.txt', 'ok.txt'], ['../up', '']);
    p.files.push({ path: 'big.bin', size: 11 * 1024 * 1024, base64: async () => '' });
    const result = await uploadFilePlan(client, 'p', p, 'uploads');
    expect(writes).toEqual(['uploads/attachment.bin/attachment.bin/etc/passwd', 'uploads/abs/x.txt', 'uploads/a/attachment.bin/b.txt', 'uploads/ok.txt']);
    expect(result).toEqual({ saved: 4, emptyDirs: 1, tooLarge: ['big.bin'], failed: [{ path: 'bad.txt', message: 'disk full' }] });
    expect(client.createDir).toHaveBeenCalledWith('p', 'uploads/attachment.bin/up');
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
});
