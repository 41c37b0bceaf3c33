import { describe, expect, it, vi } from 'vitest';
import { autosaveDelay } from './autosave';
import { downloadWorkspaceFile, type DownloadDeps } from './download';

const FRAME_LIMIT_HINT = '(This node cannot stream downloads)';
import { fileKindOf, formatDuration, formatFileSize } from './fileKind';
import { openPdf, pdfSourceDescription } from './pdfjs';
import { anchoredOffset, fitZoom, pdfAnchoredScrollTop, pdfFitWidthZoom, wheelZoomFactor } from './zoom';

describe('file kinds', () => {
  it.each([
    ['a/b/photo.PNG', 'image'],
    ['song.opus', 'media'],
    ['clip.MOV', 'media'],
    ['doc.pdf', 'pdf'],
    ['README.md', 'markdown'],
    ['notes.MDX', 'markdown'],
    ['page.htm', 'html'],
    ['book/chapter.XHTML', 'html'],
    ['main.ts', 'text'],
    ['Makefile', 'text'],
    ['md', 'text'],
  ])('%s → %s', (path, kind) => {
    expect(fileKindOf(path)).toBe(kind);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [5 * 1024 ** 2, '5.0 MB'],
    [1024 ** 3 * 2.25, '2.3 GB'],
  ])('size %i → %s', (n, text) => {
    expect(formatFileSize(n)).toBe(text);
  });

  it.each([
    [0, '0:00'],
    [65.9, '1:05'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
  ])('duration %d → %s', (s, text) => {
    expect(formatDuration(s)).toBe(text);
  });
});

describe('autosave delay', () => {
  it.each([
    ['long after the last save', 10_000, 0, 800],
    ['200 ms after a save', 10_200, 10_000, 1_300],
    ['700 ms after a save', 10_700, 10_000, 800],
    ['never saved', 5_000, 0, 800],
  ])('%s', (_n, now, last, delay) => {
    expect(autosaveDelay(now, last)).toBe(delay);
  });
});

describe('download decision', () => {
  const LINK = { url: 'http://n/file-ticket/t', mime: 'text/plain', via: 'local' as const };
  function deps(over: Partial<DownloadDeps>) {
    const calls: string[] = [];
    const d: DownloadDeps = {
      path: 'dir/big.bin',
      streamUrl: async () => LINK,
      fetchLink: async () => ({ ok: true, status: 200, blob: async () => new Blob(['x']) }),
      downloadBase64: async () => ({ name: 'big.bin', base64: 'eA==' }),
      saveBlob: async (name) => void calls.push('blob:' + name),
      saveBase64: async (name) => void calls.push('base64:' + name),
      warn: vi.fn(),
      texts: { httpFailed: 'Download failed (HTTP {status})', frameLimitHint: FRAME_LIMIT_HINT },
      ...over,
    };
    return { d, calls };
  }
  const fail = (m: string) => async () => {
    throw new Error(m);
  };

  it.each([
    ['a link is saved as a blob', {}, { ok: true, via: 'link' }, ['blob:big.bin']],
    ['no link: whole file', { streamUrl: async () => null }, { ok: true, via: 'base64' }, ['base64:big.bin']],
    ['link lookup fails: whole file', { streamUrl: fail('old node') }, { ok: true, via: 'base64' }, ['base64:big.bin']],
    ['network error: whole file', { fetchLink: fail('Failed to fetch') }, { ok: true, via: 'base64' }, ['base64:big.bin']],
    ['HTTP 500: whole file', { fetchLink: async () => ({ ok: false, status: 500, blob: async () => new Blob() }) }, { ok: true, via: 'base64' }, ['base64:big.bin']],
    ['HTTP 403: shown, no fallback', { fetchLink: async () => ({ ok: false, status: 403, blob: async () => new Blob() }) }, { ok: false, message: 'Download failed (HTTP 403)' }, []],
    ['both fail', { streamUrl: async () => null, downloadBase64: fail('boom') }, { ok: false, message: 'boom' }, []],
    ['frame limit gets the hint', { streamUrl: async () => null, downloadBase64: fail('文件超过单帧传输上限') }, { ok: false, message: '文件超过单帧传输上限\n' + FRAME_LIMIT_HINT }, []],
  ])('%s', async (_n, over, result, calls) => {
    const { d, calls: seen } = deps(over as Partial<DownloadDeps>);
    expect(await downloadWorkspaceFile(d)).toEqual(result);
    expect(seen).toEqual(calls);
  });

  it('warns with the path when the link lookup fails', async () => {
    const { d } = deps({ streamUrl: fail('unknown route') });
    await downloadWorkspaceFile(d);
    expect(d.warn).toHaveBeenCalledWith('[file] dir/big.bin 下载取流式地址失败，回退整文件下载：unknown route');
  });
});

describe('zoom arithmetic', () => {
  it('keeps the anchored point in place', () => {
    // A point 100 px right of centre, image offset 20: doubling moves the offset to -60.
    expect(anchoredOffset({ x: 20, y: 0 }, { x: 100, y: 0 }, 1, 2)).toEqual({ x: -60, y: 0 });
    expect(anchoredOffset({ x: 0, y: 0 }, { x: 0, y: 0 }, 1, 3)).toEqual({ x: 0, y: 0 });
  });
  it.each([
    [800, 600, 400, 300, 0, 1],
    [800, 600, 1600, 600, 0, 0.5],
    [800, 600, 1600, 600, 90, 0.375], // rotated: 600 wide, 1600 high
    [800, 600, 300, 1200, 270, 2 / 3],
  ])('fit %i×%i for %i×%i at %i° → %d', (sw, sh, w, h, r, z) => {
    expect(fitZoom(sw, sh, w, h, r)).toBeCloseTo(z);
  });
  it.each([
    [0, 1],
    [-10_000, 2],
    [10_000, 0.5],
  ])('wheel %i → %d', (dy, f) => {
    expect(wheelZoomFactor(dy)).toBeCloseTo(f);
  });
  it('PDF: the content under the pointer stays, fit width leaves the margin', () => {
    // content y = 400 + 100; at 2× it sits at (500 - 16) * 2 + 16 = 984, so scroll top 884.
    expect(pdfAnchoredScrollTop(400, 100, 1, 2)).toBe(884);
    expect(pdfFitWidthZoom(632, 600, 800, 0)).toBe(1);
    expect(pdfFitWidthZoom(832, 600, 800, 90)).toBe(1);
  });
});

describe('PDF source description', () => {
  it.each([
    ['data:application/pdf;base64,' + 'A'.repeat(3000), 'data URL（2KB base64，不经网络）'],
    ['http://127.0.0.1:5/file-ticket/abc?t=secret', 'http://127.0.0.1:5/file-ticket/abc?<票据>'],
    ['http://h/x.pdf', 'http://h/x.pdf'],
    ['not a url', '无法解析的地址'],
  ])('%s', (src, text) => {
    expect(pdfSourceDescription(src)).toBe(text);
  });
});

describe('openPdf', () => {
  it('never lets pdf.js evaluate code from the document, for links and data URLs alike', () => {
    const getDocument = vi.fn(() => ({ promise: new Promise(() => {}), destroy: vi.fn() }));
    const lib = { getDocument } as unknown as Parameters<typeof openPdf>[0];
    openPdf(lib, 'http://n/file-ticket/t');
    openPdf(lib, 'data:application/pdf;base64,JVBERg==');
    expect(getDocument.mock.calls.map((c) => (c as unknown[])[0])).toEqual([
      { url: 'http://n/file-ticket/t', isEvalSupported: false },
      { data: new Uint8Array([0x25, 0x50, 0x44, 0x46]), isEvalSupported: false },
    ]);
  });
});
