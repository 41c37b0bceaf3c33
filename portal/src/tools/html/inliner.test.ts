import { describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node/types';
import { nodeAssetCache } from './assets';
import { inlinePage } from './inliner';
import { PREVIEW_CSP } from './previewPolicy';

const b64 = (s: string) => Buffer.from(s).toString('base64');

/** A node whose workspace is the given files; `sizes` overrides a file's reported size. */
function fakeNode(files: Record<string, string>, sizes: Record<string, number> = {}) {
  const readFile = vi.fn(async (_p: string, path: string) => {
    if (!(path in files)) throw new Error('not found');
    return { content: files[path], size: sizes[path] ?? files[path].length };
  });
  const downloadFile = vi.fn(async (_p: string, path: string) => {
    if (!(path in files)) throw new Error('not found');
    return { base64: b64(files[path]) };
  });
  return { client: { readFile, downloadFile } as unknown as NodeClient, readFile, downloadFile };
}

async function inline(source: string, files: Record<string, string>, sizes?: Record<string, number>, path = 'site/index.html') {
  const node = fakeNode(files, sizes);
  const page = await inlinePage(source, path, nodeAssetCache(node.client, 'p1').get);
  const doc = new DOMParser().parseFromString(page.html, 'text/html');
  return { ...page, doc, node };
}

describe('inlinePage', () => {
  it('inlines a style sheet that imports itself once, following imports to depth 4 with media lists', async () => {
    const { doc, skipped, node } = await inline('<link rel="stylesheet" href="css/a.css" media="screen">', {
      'site/css/a.css': '@import "a.css";\n@import url(b.css) print;\n.a{background:url(../img/dot.png)}',
      'site/css/b.css': '@import "c.css"; .b{}',
      'site/css/c.css': '@import "d.css"; .c{}',
      'site/css/d.css': '@import "e.css"; .d{}',
      'site/css/e.css': '.e{}',
      'site/img/dot.png': 'PNG',
    });
    const style = doc.querySelector('style[media="screen"]')!;
    const css = style.textContent!;
    expect(skipped).toBe(0);
    expect(css.match(/@import/g)).toBeNull();
    expect(css).toContain('@media print{');
    expect(css).toContain('.b{}');
    expect(css).toContain('.d{}');
    expect(css).not.toContain('.e{}'); // a fifth level is past the limit
    expect(css).toContain(`url("data:image/png;base64,${b64('PNG')}")`);
    // The self-import was never read a second time.
    expect(node.readFile.mock.calls.filter((c) => c[1] === 'site/css/a.css')).toHaveLength(1);
  });

  it('skips assets over 10 MB, missing ones and local frames; drops local srcset candidates', async () => {
    const { doc, skipped } = await inline(
      [
        '<img id="big" src="big.png">',
        '<img id="ok" src="./ok.png" srcset="a.png 1x, https://cdn.example/b.png 2x">',
        '<img id="gone" src="../../../etc/passwd.png">',
        '<script src="missing.js"></script>',
        '<script src="app.js"></script>',
        '<iframe src="other.html"></iframe>',
        '<link rel="preload" href="font.woff2">',
        '<img id="remote" src="https://example.com/x.png">',
      ].join(''),
      { 'site/big.png': 'x', 'site/ok.png': 'OK', 'site/app.js': 'window.ran = "é";' },
      { 'site/big.png': 12 * 1024 * 1024 },
    );
    expect(doc.getElementById('big')!.hasAttribute('src')).toBe(false);
    expect(doc.getElementById('gone')!.hasAttribute('src')).toBe(false);
    expect(doc.getElementById('ok')!.getAttribute('src')).toBe(`data:image/png;base64,${b64('OK')}`);
    expect(doc.getElementById('ok')!.getAttribute('srcset')).toBe('https://cdn.example/b.png 2x');
    expect(doc.getElementById('remote')!.getAttribute('src')).toBe('https://example.com/x.png');
    expect(doc.querySelector('iframe')!.hasAttribute('src')).toBe(false);
    expect(doc.querySelector('link[rel="preload"]')).toBeNull();
    const scripts = Array.from(doc.querySelectorAll('script[src]'));
    expect(scripts).toHaveLength(1);
    expect(scripts[0].getAttribute('src')).toBe(`data:text/javascript;base64,${Buffer.from('window.ran = "é";').toString('base64')}`);
    // big, gone, missing.js, iframe
    expect(skipped).toBe(4);
  });

  it('puts the no-network policy first in the head and drops base and refresh elements', async () => {
    const { doc, html } = await inline(
      '<html><head><base href="https://evil.example/"><meta http-equiv="refresh" content="0;url=https://evil.example"><title>t</title></head><body><img src="a.png"></body></html>',
      { 'site/a.png': 'A' },
    );
    expect(html.startsWith('<!DOCTYPE html>\n')).toBe(true);
    const first = doc.head.firstElementChild!;
    expect(first.getAttribute('http-equiv')).toBe('Content-Security-Policy');
    expect(first.getAttribute('content')).toBe(PREVIEW_CSP);
    expect(PREVIEW_CSP).toContain("connect-src 'none'");
    expect(PREVIEW_CSP).not.toMatch(/https?:|\*/);
    expect(doc.querySelector('base')).toBeNull();
    expect(doc.querySelector('meta[http-equiv="refresh"]')).toBeNull();
    // A remote base did not move the base folder: the image still came from the project.
    expect(doc.querySelector('img')!.getAttribute('src')).toMatch(/^data:image\/png/);
  });

  it('resolves against a local base folder', async () => {
    const { doc } = await inline('<base href="../assets/"><img src="a.png">', { 'assets/a.png': 'A' });
    expect(doc.querySelector('img')!.getAttribute('src')).toBe(`data:image/png;base64,${b64('A')}`);
  });
});
