import { describe, expect, it, vi } from 'vitest';
import { normalizeFile, readAsDataUrl } from './dataTransfer';
import { attachFiles, attachFolder, saveUploads, type UploadClient } from './uploads';

// What the composer calls a file without a name, in the user's language.
const UNNAMED = 'Unnamed file';

function fakeClient(existing: string[] | 'fail' = [], failWrites: string[] = []) {
  const writes: Array<{ path: string; base64: string }> = [];
  const client: UploadClient = {
    listFiles: vi.fn(async () => {
      if (existing === 'fail') throw new Error('no such folder');
      return { entries: existing.map((name) => ({ name, path: 'uploads/' + name, type: 'file' })) };
    }) as UploadClient['listFiles'],
    writeFileBase64: vi.fn(async (_p: string, path: string, base64: string) => {
      if (failWrites.some((f) => path.endsWith(f))) throw new Error('disk full');
      writes.push({ path, base64 });
    }) as UploadClient['writeFileBase64'],
  };
  return { client, writes };
}

/** A file; a numeric content only claims that size, so that limits are tested without large buffers. */
function file(name: string, content: string | number = 'x', type = '') {
  const f = new File([typeof content === 'number' ? 'x' : content], name, { type });
  if (typeof content === 'number') Object.defineProperty(f, 'size', { value: content });
  return f;
}

function folderFile(relativePath: string, content: string | number = 'x') {
  const f = file(relativePath.split('/').pop()!, content);
  Object.defineProperty(f, 'webkitRelativePath', { value: relativePath });
  return f;
}

describe('attachFiles', () => {
  it('names files uniquely without regard to case, within the batch and against the folder', async () => {
    const { client, writes } = fakeClient(['A.TXT']);
    const result = await attachFiles(client, 'p', [file('a.txt'), file('a.txt'), file('A.txt')], UNNAMED);
    expect(writes.map((w) => w.path)).toEqual(['uploads/a-2.txt', 'uploads/a-3.txt', 'uploads/A-4.txt']);
    expect(result.refs.map((r) => r.path)).toEqual(writes.map((w) => w.path));
    expect(result.failures).toEqual([]);
  });

  it('keeps hostile names inside uploads', async () => {
    const { client, writes } = fakeClient('fail');
    await attachFiles(client, 'p', [file('../../.bashrc'), file('..'), file('a\\..\\b.txt'), file('aux.log')], UNNAMED);
    expect(writes.map((w) => w.path)).toEqual(['uploads/.bashrc', 'uploads/attachment.bin', 'uploads/b.txt', 'uploads/_aux.log']);
  });

  it('writes the Base64 of the bytes', async () => {
    const { client, writes } = fakeClient();
    await attachFiles(client, 'p', [file('hi.txt', 'hello', 'text/plain')], UNNAMED);
    expect(writes[0]!.base64).toBe(btoa('hello'));
  });

  it('handles 20 files of a batch and counts the rest as skipped', async () => {
    const { client, writes } = fakeClient();
    const result = await attachFiles(client, 'p', Array.from({ length: 25 }, (_, i) => file(`f${i}.txt`)), UNNAMED);
    expect(writes).toHaveLength(20);
    expect(result.skipped).toBe(5);
  });

  it('fails a file over 10 MB and a failed write, and goes on with the batch', async () => {
    const { client } = fakeClient([], ['bad.txt']);
    const result = await attachFiles(client, 'p', [file('big.bin', 10 * 1024 * 1024 + 1), file('bad.txt'), file('', 10 * 1024 * 1024 + 1), file('ok.txt')], UNNAMED);
    expect(result.failures).toEqual(['big.bin', 'bad.txt', UNNAMED]);
    expect(result.refs.map((r) => r.path)).toEqual(['uploads/ok.txt']);
  });

  it('sends at most 4 media inline, within 10 MB together', async () => {
    const { client } = fakeClient();
    const images = Array.from({ length: 6 }, (_, i) => file(`p${i}.png`, 'x', 'image/png'));
    const result = await attachFiles(client, 'p', images, UNNAMED);
    expect(result.refs).toHaveLength(6);
    expect(result.media.map((m) => m.attachment.name)).toEqual(['p0.png', 'p1.png', 'p2.png', 'p3.png']);
    expect(result.media[0]!.attachment.dataUrl).toBe('data:image/png;base64,' + btoa('x'));

    const large = [file('a.mp4', 6 * 1024 * 1024, 'video/mp4'), file('b.mp4', 6 * 1024 * 1024, 'video/mp4'), file('c.txt', 1, 'text/plain')];
    const second = await attachFiles(fakeClient().client, 'p', large, UNNAMED);
    expect(second.media.map((m) => m.attachment.name)).toEqual(['a.mp4']);
  });
});

describe('attachFolder', () => {
  it('stores the folder below uploads under a unique name', async () => {
    const { client, writes } = fakeClient(['Docs']);
    const result = await attachFolder(client, 'p', [folderFile('docs/a.md'), folderFile('docs/sub/../b.md')], UNNAMED);
    expect(writes.map((w) => w.path)).toEqual(['uploads/docs-2/a.md', 'uploads/docs-2/sub/attachment.bin/b.md']);
    expect(result).toMatchObject({ ref: { path: 'uploads/docs-2', kind: 'dir' }, saved: 2, tooMany: false });
  });

  it('stores nothing for more than 100 files', async () => {
    const { client, writes } = fakeClient();
    const result = await attachFolder(client, 'p', Array.from({ length: 101 }, (_, i) => folderFile(`d/f${i}`)), UNNAMED);
    expect(writes).toEqual([]);
    expect(result).toEqual({ ref: null, saved: 0, failures: [], skipped: 101, tooMany: true });
  });

  it('skips files beyond 50 MB together', async () => {
    const { client } = fakeClient();
    const nine = 9 * 1024 * 1024;
    const files = Array.from({ length: 7 }, (_, i) => folderFile(`d/f${i}`, nine));
    const result = await attachFolder(client, 'p', files, UNNAMED);
    expect(result.saved).toBe(5);
    expect(result.skipped).toBe(2);
  });

  it('gives no reference when nothing was stored', async () => {
    const { client } = fakeClient([], ['f']);
    expect((await attachFolder(client, 'p', [folderFile('d/f')], UNNAMED)).ref).toBeNull();
    expect(await attachFolder(client, 'p', [], UNNAMED)).toEqual({ ref: null, saved: 0, failures: [], skipped: 0, tooMany: false });
  });
});

describe('saveUploads', () => {
  it('makes pasted and dropped names safe and unique', async () => {
    const { client } = fakeClient(['Shot.png']);
    const result = await saveUploads(client, 'p', [file('shot.png'), file('../x/../../evil.sh'), file('SHOT.PNG')], UNNAMED);
    expect(result.saved).toEqual(['uploads/shot-2.png', 'uploads/evil.sh', 'uploads/SHOT-3.PNG']);
  });
});

describe('pasted files', () => {
  it('gives a typeless JPEG its type and a screenshot name', async () => {
    const jpeg = new File([new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2])], 'image', { lastModified: 42 });
    const out = await normalizeFile(jpeg, () => new Date(2024, 0, 2, 3, 4, 5));
    expect(out.type).toBe('image/jpeg');
    expect(out.name).toMatch(/^screenshot_20240102-030405_[0-9a-z]+\.jpg$/);
    expect(out.lastModified).toBe(42);
  });

  it('keeps a named file as it is', async () => {
    const pdf = file('report.pdf', 'x', 'application/pdf');
    expect(await normalizeFile(pdf)).toBe(pdf);
  });

  it('encodes large files in pieces into one data URL', async () => {
    const bytes = new Uint8Array(100_000).map((_, i) => i % 251);
    const url = await readAsDataUrl(new Blob([bytes]));
    expect(url.startsWith('data:application/octet-stream;base64,')).toBe(true);
    const decoded = atob(url.slice(url.indexOf(',') + 1));
    expect(decoded.length).toBe(100_000);
    expect(decoded.charCodeAt(99_999)).toBe(99_999 % 251);
  });
});
