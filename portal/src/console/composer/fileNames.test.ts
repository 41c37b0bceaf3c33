import { describe, expect, it } from 'vitest';
import { mimeExtension, safeFileName, safeRelativePath, screenshotFileName, sniffImageType, uniqueFileName } from './fileNames';

describe('safeFileName', () => {
  it.each([
    ['report.pdf', 'report.pdf'],
    ['  my  notes.txt ', 'my-notes.txt'],
    ['   ', 'attachment.bin'],
    ['', 'attachment.bin'],
    ['.', 'attachment.bin'],
    ['..', 'attachment.bin'],
    ['../../etc/passwd', 'passwd'],
    ['..\\..\\windows\\win.ini', 'win.ini'],
    ['C:\\Users\\me\\pic.png', 'pic.png'],
    ['dir/', 'attachment.bin'],
    ['a\u0000b\u001fc.txt', 'abc.txt'],
    ['con.txt', '_con.txt'],
    ['NUL', '_NUL'],
    ['lpt1.log', '_lpt1.log'],
    ['console.txt', 'console.txt'],
    ['name.txt...', 'name.txt'],
  ])('%j → %j', (name, safe) => {
    expect(safeFileName(name)).toBe(safe);
  });

  it('cuts long names to 180 characters', () => {
    expect(safeFileName('x'.repeat(200))).toHaveLength(180);
    expect(Array.from(safeFileName('图'.repeat(200)))).toHaveLength(180);
  });

  it('never yields a separator or a parent step', () => {
    for (const hostile of ['a/../b', '/abs/x', '\\\\server\\share\\f', '..', 'x/..', '../']) {
      const safe = safeFileName(hostile);
      expect(safe).not.toMatch(/[/\\]/);
      expect(safe).not.toBe('..');
    }
  });
});

describe('safeRelativePath', () => {
  it.each([
    ['a/b/c.txt', 'a/b/c.txt'],
    ['/a//b/', 'a/b'],
    ['a/../../b', 'a/attachment.bin/attachment.bin/b'],
    ['a\\..\\b', 'a/attachment.bin/b'],
    ['x y/z', 'x-y/z'],
    ['', ''],
  ])('%j → %j', (path, safe) => {
    expect(safeRelativePath(path)).toBe(safe);
  });
});

describe('uniqueFileName', () => {
  it.each([
    ['a.txt', [], 'a.txt'],
    ['a.txt', ['a.txt'], 'a-2.txt'],
    ['a.txt', ['A.TXT'.toLowerCase()], 'a-2.txt'],
    ['A.txt', ['a.txt', 'a-2.txt'], 'A-3.txt'],
    ['.env', ['.env'], '.env-2'],
    ['archive.tar.gz', ['archive.tar.gz'], 'archive.tar-2.gz'],
    ['README', ['readme'], 'README-2'],
  ])('%j with %j → %j', (name, taken, unique) => {
    expect(uniqueFileName(name, new Set(taken))).toBe(unique);
  });
});

describe('image names and types', () => {
  const now = new Date(2024, 2, 5, 7, 8, 9);
  it.each([
    ['image.png', 'image/png', /^screenshot_20240305-070809_[0-9a-z]{1,3}\.png$/],
    ['blob', 'image/jpeg', /^screenshot_20240305-070809_[0-9a-z]+\.jpg$/],
    ['IMAGE-12.PNG', 'image/png', /^screenshot_/],
    ['截图.png', 'image/png', /^screenshot_/],
    ['', 'image/webp', /^screenshot_.*\.webp$/],
    ['report.pdf', 'application/pdf', /^report\.pdf$/],
    ['C:\\tmp\\imagery.png', 'image/png', /^imagery\.png$/],
  ])('%j of %j', (name, type, pattern) => {
    expect(screenshotFileName(name, type, now, () => 0.5)).toMatch(pattern);
  });

  it.each([
    ['image/jpeg', 'jpg'],
    ['image/svg+xml', 'svg'],
    ['image/x-icon', 'icon'],
    ['text/plain; charset=utf-8', 'plain'],
    ['', 'bin'],
    ['weird/+++', 'bin'],
  ])('mimeExtension(%j) = %j', (type, ext) => {
    expect(mimeExtension(type)).toBe(ext);
  });

  const bytes = (...values: Array<number | string>) =>
    new Uint8Array(values.flatMap((v) => (typeof v === 'string' ? Array.from(v, (c) => c.charCodeAt(0)) : [v])));
  it.each([
    [bytes(0x89, 'PNG'), 'image/png'],
    [bytes(0xff, 0xd8, 0xff, 0xe0), 'image/jpeg'],
    [bytes('GIF89a'), 'image/gif'],
    [bytes('RIFF', 0, 0, 0, 0, 'WEBP'), 'image/webp'],
    [bytes('RIFF', 0, 0, 0, 0, 'WAVE'), null],
    [bytes('BM'), 'image/bmp'],
    [bytes('II', 0x2a, 0), 'image/tiff'],
    [bytes('MM', 0, 0x2a), 'image/tiff'],
    [bytes(0xff, 0xd8), null],
    [new Uint8Array(), null],
  ])('sniffs %#', (head, type) => {
    expect(sniffImageType(head)).toBe(type);
  });
});
