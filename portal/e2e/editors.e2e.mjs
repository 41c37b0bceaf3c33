// The Markdown, HTML and image editors as the file viewer opens them (on the tools gallery page:
// e2e/gallery/tools.html), and a reply's export from the real chat route. Build with the gallery:
//   npx vite build --config e2e/gallery/vite.tools.config.mjs --outDir dist-<you> --emptyOutDir
// The split view scrolls in step; a project image shows in the preview and one above the root does not;
// an HTML preview's script reaches neither the page nor the network; a cropped transparent image saved as
// JPEG is white where it was clear; a long reply with formulas exports as a JPEG that opens. One browser for
// the file. Screenshots go to test-results/editors/ for a person to look at.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test, within } from './harness.mjs';
import { png } from './png.mjs';

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/editors');
fs.mkdirSync(shots, { recursive: true });
const P = 'desktop';

async function writeText(node, filePath, content) {
  const r = await node.request('PUT', '/api/v1/files/content', { body: { path: filePath, content } });
  assertEqual(r.status, 200, `write ${filePath}`);
}
async function writeBinary(node, filePath, bytes) {
  const r = await node.request('POST', '/api/v1/files/binary', { body: { path: filePath, base64: Buffer.from(bytes).toString('base64') } });
  assertEqual(r.status, 200, `write ${filePath}`);
}


/** Opens a file of the stand-in node's workspace in the gallery's file viewer. */
async function openFile(b, { baseUrl }, file, { width = 1180, height = 760, theme = 'light' } = {}) {
  const page = await b.newPage();
  await page.setViewportSize({ width, height });
  await page.goto(`${baseUrl}/e2e/gallery/tools.html?project=${P}&file=${encodeURIComponent(file)}&theme=${theme}`);
  return page;
}

/** Width, height and the colour at (x, y) of an image file's bytes, decoded by the browser. */
async function decodeImage(page, bytes, type, x, y) {
  return page.evaluate(
    async ({ b64, type, x, y }) => {
      const img = new Image();
      img.src = `data:${type};base64,${b64}`;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return { w: img.naturalWidth, h: img.naturalHeight, at: Array.from(ctx.getImageData(x, y, 1, 1).data) };
    },
    { b64: Buffer.from(bytes).toString('base64'), type, x, y },
  );
}

test(
  'editors and reply export',
  async (t) => {
    const { node, until } = t;
    const b = await t.browser({ viewport: { width: 1180, height: 760 }, acceptDownloads: true });
    await b.context.addInitScript((g) => Object.assign(window, g), { __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });

    // --- Markdown: scroll sync by source line, project images, outline.
    const sections = Array.from({ length: 40 }, (_, i) => `## Section ${i}\n\n${Array.from({ length: 6 }, (_, j) => `Line ${j} of section ${i}.`).join('\n\n')}\n`);
    const md = ['# Guide', '', '![near](../img/a.png)', '', '![outside](../../a.png)', '', ...sections].join('\n');
    await writeText(node, 'docs/readme.md', md);
    await writeBinary(node, 'img/a.png', png(8, 8, () => [200, 30, 30, 255]));
    const mdPage = await openFile(b, t, 'docs/readme.md');
    await mdPage.waitForSelector('[data-testid="markdown-editor"] .mde-preview [data-line]');
    await until('the project image in the preview', () =>
      mdPage.$eval('.mde-preview img[alt="near"]', (img) => img.complete && img.naturalWidth === 8 && img.src.startsWith('blob:')),
    );
    assert(!(await mdPage.$eval('.mde-preview img[alt="outside"]', (img) => img.hasAttribute('src'))), 'an image above the root is not loaded');
    assertEqual(await mdPage.$$eval('[data-testid="md-outline"] .mde-toc-item', (i) => i.length), 41, 'outline entries');

    // The editor scrolled to a line brings the preview's block of that line to the top.
    const targetLine = md.split('\n').indexOf('## Section 25');
    await mdPage.$eval('.mde-input', (el, line) => {
      el.scrollTop = line * 20;
    }, targetLine);
    await until('preview follows the editor', () =>
      mdPage.evaluate((line) => {
        const pane = document.querySelector('.mde-preview-scroll');
        const el = pane.querySelector(`[data-line="${line}"]`);
        const top = el.getBoundingClientRect().top - pane.getBoundingClientRect().top;
        return Math.abs(top - 8) <= 2;
      }, targetLine),
    );
    // And the other way: the preview scrolled to a heading brings the editor to its line.
    const otherLine = md.split('\n').indexOf('## Section 8');
    // A scroll while the editor still holds the sync lock is not followed; each try moves the preview
    // (alternating by a pixel) so a later one is seen after the lock ran out.
    let nudge = 0;
    await until('editor follows the preview', async () => {
      nudge = 1 - nudge;
      await mdPage.evaluate(([line, extra]) => {
        const pane = document.querySelector('.mde-preview-scroll');
        const el = pane.querySelector(`[data-line="${line}"]`);
        pane.scrollTop += el.getBoundingClientRect().top - pane.getBoundingClientRect().top + extra;
      }, [otherLine, nudge]);
      return mdPage.$eval('.mde-input', (el, line) => el.scrollTop === line * 20, otherLine);
    });
    await until('the active outline entry', async () => (await mdPage.textContent('.mde-toc-active')) === 'Section 8');
    await mdPage.click('.mde-toc-item:has-text("Section 30")');
    await until('the outline jumps to its heading', async () => (await mdPage.textContent('.mde-toc-active')) === 'Section 30');
    await mdPage.screenshot({ path: path.join(shots, 'markdown-light-wide.png') });
    await mdPage.close();
    for (const [theme, width] of [['dark', 1180], ['light', 980], ['dark', 390]]) {
      const shot = await openFile(b, t, 'docs/readme.md', { theme, width });
      await shot.waitForSelector('.mde-preview img[alt="near"][src^="blob:"]');
      await shot.screenshot({ path: path.join(shots, `markdown-${theme}-${width}.png`) });
      await shot.close();
    }

    // --- HTML: the preview's script is in an opaque origin without network.
    const nodeUrl = node.url;
    const pageSource = `<!doctype html><html><head><link rel="stylesheet" href="style.css"></head><body>
<h1>Preview</h1><img id="pic" src="pic.png"><pre id="out">running</pre>
<script>
const out = [];
try { out.push('key:' + String(window.parent.__VY_API_KEY__)); } catch (e) { out.push('key:blocked'); }
try { out.push('shell:' + typeof window.parent.__VY_SHELL__); } catch (e) { out.push('shell:blocked'); }
try { out.push('cookie:' + document.cookie); } catch (e) { out.push('cookie:blocked'); }
out.push('origin:' + window.origin);
fetch(${JSON.stringify(nodeUrl + '/api/v1/health')}).then(() => 'net:reached', () => 'net:blocked').then((r) => {
  out.push(r);
  document.getElementById('out').textContent = out.join('\\n');
});
</script></body></html>`;
    await writeText(node, 'site/index.html', pageSource);
    await writeText(node, 'site/style.css', '@import "style.css"; h1 { color: rgb(0, 128, 0); }');
    await writeBinary(node, 'site/pic.png', png(4, 4, () => [0, 0, 255, 255]));
    for (const theme of ['light', 'dark']) {
      const htmlPage = await openFile(b, t, 'site/index.html', { theme });
      const frameEl = await htmlPage.waitForSelector('iframe.hp-frame');
      assertEqual(await frameEl.getAttribute('sandbox'), 'allow-scripts', 'sandbox');
      // A browser's preview holds the page in a frame of a sealing page of its own (no frame may load anything).
      // The frame is looked up afresh each time: a new preview document replaces the inner frame.
      const { frame, report } = await until('the page script reported', async () => {
        const frame = (await frameEl.contentFrame())?.childFrames()[0];
        const out = await frame?.$('#out').catch(() => null);
        const report = await out?.textContent().catch(() => null);
        return report && !report.includes('running') && { frame, report };
      });
      assert(report.includes('key:blocked'), `node key out of reach: ${report}`);
      assert(report.includes('shell:blocked'), `native commands out of reach: ${report}`);
      assert(report.includes('origin:null'), `opaque origin: ${report}`);
      assert(report.includes('net:blocked'), `no network: ${report}`);
      assertEqual(await frame.$eval('h1', (h) => getComputedStyle(h).color), 'rgb(0, 128, 0)', 'inlined style sheet');
      assert(await frame.$eval('#pic', (img) => img.src.startsWith('data:image/png') && img.naturalWidth === 4), 'inlined image');
      await htmlPage.screenshot({ path: path.join(shots, `html-${theme}.png`) });
      await htmlPage.close();
    }

    // --- Image: a transparent image saved as JPEG after a crop is white where it was clear.
    // Left half opaque red, right half fully transparent; the file is named .jpg, so it saves as JPEG.
    await writeBinary(node, 'img/clear.jpg', png(200, 100, (x) => (x < 100 ? [220, 20, 20, 255] : [0, 0, 0, 0])));
    const imgPage = await openFile(b, t, 'img/clear.jpg');
    await imgPage.click('button[aria-label="编辑图片"]');
    await imgPage.waitForSelector('[data-testid="image-crop"]');
    // Drag the top-left handle to the middle of the height: the crop keeps the lower half, both colours.
    const handle = await imgPage.$('[data-handle="nw"]');
    const hb = await handle.boundingBox();
    const crop = await (await imgPage.$('[data-testid="image-crop"]')).boundingBox();
    await imgPage.mouse.move(hb.x + hb.width / 2, hb.y + hb.height / 2);
    await imgPage.mouse.down();
    await imgPage.mouse.move(hb.x + hb.width / 2 + 5, hb.y + crop.height / 2, { steps: 5 });
    await imgPage.mouse.up();
    await until('the crop committed', async () => (await imgPage.$eval('[data-testid="image-height"]', (i) => Number(i.value))) < 100);
    await imgPage.screenshot({ path: path.join(shots, 'image-editor.png') });
    await imgPage.click('.ie-primary');
    await imgPage.click('.cq-modal-confirm .modal-actions button >> nth=-1');
    await until('the JPEG written to the node', async () => {
      const r = await node.request('GET', `/api/v1/files/download?path=${encodeURIComponent('img/clear.jpg')}`);
      const b64 = r.body?.data?.base64;
      return b64 && Buffer.from(b64, 'base64')[0] === 0xff;
    });
    const saved = Buffer.from((await node.request('GET', `/api/v1/files/download?path=${encodeURIComponent('img/clear.jpg')}`)).body.data.base64, 'base64');
    assertEqual([saved[0], saved[1], saved[2]], [0xff, 0xd8, 0xff], 'JPEG signature');
    const decoded = await decodeImage(imgPage, saved, 'image/jpeg', 0, 0);
    assert(decoded.h < 100 && decoded.h > 10, `cropped height ${decoded.h}`);
    const clear = await decodeImage(imgPage, saved, 'image/jpeg', decoded.w - 3, Math.floor(decoded.h / 2));
    assert(clear.at.slice(0, 3).every((v) => v >= 245), `white where the image was clear: ${clear.at}`);
    const red = await decodeImage(imgPage, saved, 'image/jpeg', 3, Math.floor(decoded.h / 2));
    assert(red.at[0] > 180 && red.at[1] < 80, `red stays red: ${red.at}`);
    await imgPage.close();

    // --- Chat: a long reply with formulas exports as a JPEG that opens.
    const created = await node.request('POST', '/api/v1/sessions', { body: {}, headers: { 'X-Project-Id': P } });
    const sessionId = created.body.data.sessionId;
    await b.context.addInitScript(() => Object.assign(window, { __VY_MODE__: 'desktop' }));
    const chat = await b.newPage();
    await chat.setViewportSize({ width: 1100, height: 820 });
    await chat.goto(`${t.baseUrl}/local/sessions/p/${P}/s/${encodeURIComponent(sessionId)}`);
    await chat.waitForSelector('[data-testid="chat-view"]');
    await chat.waitForSelector('#vy-boot', { state: 'detached' });
    await chat.fill('.cq-rich-input', '长回答 [plain][math:60]');
    await chat.press('.cq-rich-input', 'Enter');
    await chat.waitForSelector('.cq-row[data-kind="turnEnd"]');
    await chat.waitForSelector('.cq-row[data-kind="assistant"] .katex');
    await chat.screenshot({ path: path.join(shots, 'chat-reply.png') });
    await chat.click('.cq-row[data-kind="assistant"] [data-testid="reply-export"] button');
    const started = Date.now();
    const [download] = await Promise.all([chat.waitForEvent('download', { timeout: 120_000 }), chat.click('[role="menuitem"]:has-text(".jpg")')]);
    console.log(`  JPEG export took ${Date.now() - started} ms`);
    assert(/\.jpg$/.test(download.suggestedFilename()), `file name ${download.suggestedFilename()}`);
    const jpeg = fs.readFileSync(await within(download.path(), 'the download saved'));
    fs.writeFileSync(path.join(shots, 'reply-export.jpg'), jpeg);
    assertEqual([jpeg[0], jpeg[1]], [0xff, 0xd8], 'JPEG signature');
    const opened = await decodeImage(chat, jpeg, 'image/jpeg', 10, 10);
    assert(opened.w > 800 && opened.h > 2000, `exported image ${opened.w}×${opened.h}`);
    assert(!(await chat.$('[data-vy-export]')), 'the export block is removed');
    const view = await b.newPage();
    await view.setViewportSize({ width: 900, height: 900 });
    await view.setContent(`<body style="margin:0"><img style="width:900px" src="data:image/jpeg;base64,${jpeg.toString('base64')}"></body>`);
    await view.waitForFunction(() => document.querySelector('img').complete);
    await view.screenshot({ path: path.join(shots, 'reply-export-top.png') });
  },
);
