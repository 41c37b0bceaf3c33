// The file viewer and the code editor against the stand-in node's workspace, on the tools gallery page
// (e2e/gallery/tools.html; no host route mounts the viewer yet). Build with the gallery:
//   npx vite build --config e2e/gallery/vite.tools.config.mjs --outDir dist-<you> --emptyOutDir
// Typing, undo and find in a 900-line file with autosave reaching the node; a pixel comparison proving
// the text area and the highlighted layer line up; a tiny PDF drawn and zoomed; an image rotated; a failed
// last write on close reported. Screenshots go to test-results/editor/ for a person to look at.

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/editor');
fs.mkdirSync(shots, { recursive: true });

// Below the row count above which the text area holds only a window of rows (the 2 MB test covers that).
const BIG = Array.from({ length: 900 }, (_, i) =>
  i % 10 === 0 ? `export function f${i}(x: number): string {` : i % 10 === 9 ? '}' : `  const v${i} = "s" + x * ${i}; // line ${i}`,
).join('\n');

async function writeText(node, filePath, content) {
  const r = await node.request('PUT', '/api/v1/files/content', { body: { path: filePath, content } });
  assertEqual(r.status, 200, `write ${filePath}`);
}
async function writeBinary(node, filePath, bytes) {
  const r = await node.request('POST', '/api/v1/files/binary', { body: { path: filePath, base64: Buffer.from(bytes).toString('base64') } });
  assertEqual(r.status, 200, `write ${filePath}`);
}
async function readText(node, filePath) {
  const r = await node.request('GET', `/api/v1/files/content?path=${encodeURIComponent(filePath)}`);
  return r.body?.data?.content;
}

async function openViewer({ baseUrl, node, browser }, file, { width = 1100, height = 760, theme = 'light', extra = '' } = {}) {
  const b = await browser({ viewport: { width, height } });
  await b.context.addInitScript((g) => Object.assign(window, g), { __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  await page.goto(`${baseUrl}/e2e/gallery/tools.html?file=${encodeURIComponent(file)}&theme=${theme}${extra}`);
  return { b, page };
}

const areaValue = (page) => page.$eval('.cq-code-input', (el) => el.value);

test('code editor: typing, undo and find in a 900-line file; autosave reaches the node', async (t) => {
  const { node, until } = t;
  await writeText(node, 'src/big.ts', BIG);
  const { page } = await openViewer(t, 'src/big.ts');
  await until('the file text', async () => (await page.$('.cq-code-input')) && (await areaValue(page)).length === BIG.length);

  await page.click('.cq-code-input');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('\n// typed here');
  assert((await areaValue(page)).endsWith('\n// typed here'), 'typed text in the text area');
  await until('autosave to the node', async () => (await readText(node, 'src/big.ts')) === BIG + '\n// typed here');
  await until('saved status', async () => (await page.textContent('[data-testid="save-status"]')) === '已保存');

  // Undo back to the original, however the keys fell into steps; redo walks forward the same way.
  let undos = 0;
  while ((await areaValue(page)) !== BIG && undos < 20) {
    await page.keyboard.press('Control+z');
    undos++;
  }
  assertEqual(await areaValue(page), BIG, 'undone to the original');
  for (let i = 0; i < undos; i++) await page.keyboard.press('Control+Shift+z');
  assert((await areaValue(page)).endsWith('// typed here'), 'redone');
  for (let i = 0; i < undos; i++) await page.keyboard.press('Control+z');
  await until('the undo saved', async () => (await readText(node, 'src/big.ts')) === BIG);

  // Find: the bar counts, Enter selects the match and scrolls its line into view.
  await page.keyboard.press('Control+f');
  await page.waitForSelector('.cq-findbar-input');
  await page.keyboard.type('line 821');
  await until('one match', async () => (await page.textContent('.cq-findbar-count')) === '1/1');
  await page.keyboard.press('Enter');
  const sel = await page.$eval('.cq-code-input', (el) => [el.selectionStart, el.selectionEnd, el.scrollTop, el.clientHeight]);
  const at = BIG.indexOf('line 821');
  assertEqual(sel.slice(0, 2), [at, at + 'line 821'.length], 'match selected');
  const line = BIG.slice(0, at).split('\n').length - 1;
  assert(sel[2] <= 12 + line * 20 && 12 + line * 20 + 20 <= sel[2] + sel[3], `line ${line} in view at scroll ${sel[2]}`);
  // The large file highlights only the rows in view: the matched line is among them.
  await until('highlighted rows around the match', async () => (await page.textContent('.cq-code-hl')).includes('line 821'));
  assertEqual(await page.$$eval('mark.cq-find-hit-on', (m) => m.length), 1, 'current match marked');
  await page.screenshot({ path: path.join(shots, 'find-light.png') });
  const scrolled = await page.$eval('.cq-code-input', (el) => el.scrollTop);

  // Go to line: clamped to the last line. Escape in the find field has given the focus back to the text.
  await page.keyboard.press('Control+f');
  await page.waitForSelector('.cq-findbar-input:focus');
  await page.keyboard.press('Escape');
  assert(await page.$eval('.cq-code-input', (el) => el === document.activeElement), 'the text has the focus after Escape');
  await page.keyboard.press('Control+g');
  await page.keyboard.type('99999');
  await page.keyboard.press('Enter');
  const caret = await page.$eval('.cq-code-input', (el) => el.selectionStart);
  assertEqual(caret, BIG.lastIndexOf('\n') + 1, 'caret at the start of the last line');

  // Deep in the large file (only the rows in view highlighted), the layers still line up.
  await page.keyboard.press('Escape');
  await page.$eval('.cq-code-input', (el, top) => (el.scrollTop = top), scrolled);
  await page.waitForFunction((top) => document.querySelector('.cq-code-input').scrollTop === top, scrolled);
  await assertAligned(page, 'big-scrolled');
});

// A 2 MB source text (the node reads text files up to 2 MiB whole, so it stays editable).
const HUGE = (() => {
  const lines = [];
  let n = 0;
  for (let i = 0; n < 2_000_000; i++) {
    const line = i % 10 === 0 ? `export function f${i}(x: number): string {` : i % 10 === 9 ? '}' : `  const v${i} = "s" + x * ${i}; // line ${i}`;
    lines.push(line);
    n += line.length + 1;
  }
  return lines.join('\n');
})();
const offsetOfLine = (text, line) => {
  let at = 0;
  for (let i = 0; i < line; i++) at = text.indexOf('\n', at) + 1;
  return at;
};

test('code editor: a 2 MB file is edited through a window of rows; find, go to line, select all and copy, and autosave cover the whole text', async (t) => {
  const { node, until } = t;
  await writeText(node, 'src/huge.ts', HUGE);
  const { page } = await openViewer(t, 'src/huge.ts', { width: 1280, height: 800 });
  // The text area holds only rows around the view; the scroller is as tall as the whole text.
  await until('the windowed editor', async () => (await page.$('.cq-code-scroll textarea')) && (await areaValue(page)).length > 0);
  const rows = HUGE.split('\n').length;
  const shape = await page.$eval('.cq-code-scroll', (el) => ({ height: el.scrollHeight, held: el.querySelector('textarea').value.length }));
  assertEqual(shape.height, 24 + rows * 20, 'scroller height of every row');
  assert(shape.held < 40_000 && HUGE.startsWith(await areaValue(page)), `a window of the first rows (${shape.held} characters)`);
  // Whatever is copied, as the clipboard receives it (the editor writes the whole selection itself).
  await page.evaluate(() => document.addEventListener('copy', (e) => (window.__copied = e.clipboardData.getData('text/plain'))));
  const copyAll = async () => {
    await page.evaluate(() => (window.__copied = null));
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    await until('copied', async () => (await page.evaluate(() => window.__copied)) !== null);
    return page.evaluate(() => window.__copied);
  };

  // Typing at the top reaches the node; undo takes it back.
  await page.click('.cq-code-input');
  await page.keyboard.press('Control+Home');
  await page.keyboard.type('// top\n');
  await until('autosave of the typed text', async () => (await readText(node, 'src/huge.ts')) === '// top\n' + HUGE);
  // Typing joins one undo step only while the keys come quickly: on a busy machine each key may be a step of
  // its own, so undo goes on until the window is the file's start again (at most one step per typed key).
  let undos = 0;
  while (!HUGE.startsWith(await areaValue(page)) && undos < '// top\n'.length) {
    await page.keyboard.press('Control+z');
    undos++;
  }
  await until('undone in the window', async () => HUGE.startsWith(await areaValue(page)));
  await until('the undo saved', async () => (await readText(node, 'src/huge.ts')) === HUGE);

  // Find a match far below: the window moves there, the match is selected and its line is in view.
  await page.keyboard.press('Control+f');
  await page.waitForSelector('.cq-findbar-input');
  await page.keyboard.type('x * 45678;');
  await until('one match', async () => (await page.textContent('.cq-findbar-count')) === '1/1');
  await page.keyboard.press('Enter');
  const matchLine = HUGE.slice(0, HUGE.indexOf('x * 45678;')).split('\n').length - 1;
  await until('the match selected in the moved window', async () =>
    page.$eval('.cq-code-input', (el) => el.value.slice(el.selectionStart, el.selectionEnd)).then((s) => s === 'x * 45678;'),
  );
  const view = await page.$eval('.cq-code-scroll', (el) => [el.scrollTop, el.clientHeight]);
  assert(view[0] <= 12 + matchLine * 20 && 12 + matchLine * 20 + 20 <= view[0] + view[1], `line ${matchLine} in view at ${view[0]}`);
  await until('the gutter numbers the match line', async () => (await page.$$eval('.cq-gutter-num', (els) => els.map((e) => e.textContent))).includes(String(matchLine + 1)));
  await page.keyboard.press('Escape');
  await assertAligned(page, 'huge-find');

  // Go to line 30000 and type there.
  await page.click('.cq-code-input');
  await page.keyboard.press('Control+g');
  await page.waitForSelector('.cq-gotobar .cq-findbar-input:focus');
  await page.keyboard.type('30000');
  await page.keyboard.press('Enter');
  const at30000 = offsetOfLine(HUGE, 29_999);
  const caretText = () => page.$eval('.cq-code-input', (el) => el.value.slice(el.selectionStart, el.selectionStart + 40));
  await until('caret at the start of line 30000', async () => (await caretText()) === HUGE.slice(at30000, at30000 + 40)).catch(async (e) => {
    throw new Error(`${e.message}: the caret is before ${JSON.stringify(await caretText())}`);
  });
  await page.keyboard.type('Z');
  // An input method composes in the window as in any text area, and its result reaches the whole text.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.imeSetComposition', { text: 'zhong', selectionStart: 5, selectionEnd: 5 });
  await cdp.send('Input.imeSetComposition', { text: '中', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.insertText', { text: '中文' });
  await until('the composed text in the window', async () => (await caretText()).startsWith(HUGE.slice(at30000, at30000 + 20)) && (await areaValue(page)).includes('Z中文' + HUGE.slice(at30000, at30000 + 10)));
  const expected = HUGE.slice(0, at30000) + 'Z中文' + HUGE.slice(at30000);

  // Select all and copy give the whole text; the saved text is the same.
  const copied = await copyAll();
  assertEqual(copied.length, expected.length, 'copied length');
  assert(copied === expected, 'select all and copy give the whole text');
  await until('autosave of the whole text', async () => (await readText(node, 'src/huge.ts')) === expected);

  // Paging down from the top carries the window along with the caret; Ctrl+End reaches the text's end.
  await page.click('.cq-code-input');
  await page.keyboard.press('Control+Home');
  for (let i = 0; i < 12; i++) await page.keyboard.press('PageDown');
  const caretRow = () =>
    page.$eval('.cq-code-input', (el) => {
      const before = el.value.slice(0, el.selectionStart);
      return { row: Math.round(parseFloat(el.style.top) / 20) + before.split('\n').length - 1, column: before.length - before.lastIndexOf('\n') - 1 };
    });
  const paged = await caretRow();
  assert(paged.row > 300, `the caret paged past the first window (row ${paged.row})`);
  await page.keyboard.type('P');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('!');
  const pagedAt = offsetOfLine(expected, paged.row) + paged.column;
  const expected2 = expected.slice(0, pagedAt) + 'P' + expected.slice(pagedAt) + '!';
  assert((await copyAll()) === expected2, 'typed where the caret paged to and at the end');
  await until('autosave of both', async () => (await readText(node, 'src/huge.ts')) === expected2);

  // Scrolled to the end, the window follows: the last row is held and numbered.
  await page.$eval('.cq-code-scroll', (el) => (el.scrollTop = el.scrollHeight));
  await until('the window at the end', async () => expected2.endsWith(await areaValue(page)) && (await areaValue(page)).length > 0);
  await until('the last line numbered', async () => (await page.$$eval('.cq-gutter-num', (els) => els.map((e) => e.textContent))).includes(String(rows)));
  await page.screenshot({ path: path.join(shots, 'huge-end.png') });

  // A caret scrolled out of the window: an arrow key moves it from where it is, and typing lands there.
  await page.keyboard.press('Control+Home');
  await page.$eval('.cq-code-scroll', (el) => (el.scrollTop = el.scrollHeight / 2));
  await until('the window in the middle', async () => (await page.$eval('.cq-code-input', (el) => parseFloat(el.style.top))) > 100_000);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.type('R');
  const expected3 = expected2.slice(0, 1) + 'R' + expected2.slice(1);
  assert((await copyAll()) === expected3, 'typed after the first character');
  await until('autosave of it', async () => (await readText(node, 'src/huge.ts')) === expected3);
});

test('code editor: the text area and the highlighted layer line up to the pixel', async (t) => {
  await t.node.request('PUT', '/api/v1/files/content', {
    body: { path: 'src/small.ts', content: BIG.split('\n').slice(0, 60).join('\n').replace(/"s"/g, '"混合 text\tтаб"') },
  });
  for (const [name, options] of [
    ['small-light', { theme: 'light', width: 1280, height: 800 }],
    ['small-dark', { theme: 'dark', width: 980, height: 700 }],
    ['small-narrow', { theme: 'light', width: 390, height: 760 }],
  ]) {
    const { b, page } = await openViewer(t, 'src/small.ts', options);
    await t.until('text', async () => (await page.$('.cq-code-input')) && (await areaValue(page)).length > 0);
    await page.click('.cq-code-input');
    await page.keyboard.press('Control+Home');
    await page.screenshot({ path: path.join(shots, `${name}.png`) });
    if (name === 'small-light') {
      // Folding the first block: one placeholder row numbered by its last hidden line.
      await page.click('.cq-fold-btn >> nth=0');
      await t.until('folded', async () => (await areaValue(page)).split('\n')[1] === '\u22ef');
      const numbers = await page.$$eval('.cq-gutter-num', (els) => els.slice(0, 3).map((e) => e.textContent));
      assertEqual(numbers, ['1', '9', '10'], 'gutter numbers around the fold: the placeholder shows its last hidden line');
      await page.screenshot({ path: path.join(shots, 'fold-light.png'), clip: { x: 0, y: 0, width: 700, height: 300 } });
      await page.click('.cq-fold-btn >> nth=0');
      await t.until('unfolded', async () => (await areaValue(page)).split('\n')[1] !== '\u22ef');
    }
    await assertAligned(page, name);
    await b.close();
  }
});

/**
 * The same text drawn twice in one colour: once by the text area alone, once by the highlighted layer
 * alone. Any difference in font, padding, tab size, scroll or windowing would move glyphs and change pixels.
 */
async function assertAligned(page, name) {
  await page.$eval('.cq-code-input', (el) => el.blur());
  const body = await page.$('.cq-code-body');
  await page.addStyleTag({ content: '.cq-gutter, .cq-fold-col { display: none !important } .cq-code-body { background: #fff !important } .cq-code-layer * { color: inherit !important }' });
  const style = await page.addStyleTag({
    content: '.cq-code-input { color: #000 !important; caret-color: transparent !important } .cq-code-hl { visibility: hidden }',
  });
  const fromArea = await body.screenshot();
  await style.evaluate((el) => el.remove());
  const layerOnly = await page.addStyleTag({
    content: '.cq-code-input { color: transparent !important; caret-color: transparent !important } .cq-code-hl { color: #000 !important }',
  });
  const fromLayer = await body.screenshot();
  // A control: the layer one pixel off must be caught by the same measure.
  const shifted = await page.addStyleTag({ content: '.cq-code-hl { margin-left: 1px !important }' });
  const fromShifted = await body.screenshot();
  await shifted.evaluate((el) => el.remove());
  await layerOnly.evaluate((el) => el.remove());
  fs.writeFileSync(path.join(shots, `${name}-area.png`), fromArea);
  fs.writeFileSync(path.join(shots, `${name}-layer.png`), fromLayer);
  const same = await pixelDiff(page, fromArea, fromLayer);
  const off = await pixelDiff(page, fromArea, fromShifted);
  console.log(`     ${name}: ink ${same.ink}, strong differences aligned ${same.strong}, one pixel off ${off.strong}`);
  assert(same.ink > 5_000, `${name}: text drawn`);
  // Text runs may start on different sub-pixel positions in the two (soft edge differences); glyphs a
  // whole pixel apart flip stems from ink to paper.
  assert(same.strong * 50 < same.ink, `${name}: the text area and the highlighted layer differ (${same.strong} of ${same.ink})`);
  assert(off.strong * 10 > off.ink, `${name}: the measure misses a one-pixel shift (${off.strong} of ${off.ink})`);
}

/** Pixels darker than mid-grey in `a` (ink), and pixels whose grey differs by more than half (strong). */
async function pixelDiff(page, a, b) {
  return page.evaluate(
    async ([a64, b64]) => {
      const load = (s) =>
        new Promise((resolve, reject) => {
          const img = new Image();
          img.onload = () => resolve(img);
          img.onerror = reject;
          img.src = 'data:image/png;base64,' + s;
        });
      const pixels = (img) => {
        const c = document.createElement('canvas');
        c.width = img.width;
        c.height = img.height;
        const ctx = c.getContext('2d');
        ctx.drawImage(img, 0, 0);
        return ctx.getImageData(0, 0, c.width, c.height).data;
      };
      const [pa, pb] = (await Promise.all([load(a64), load(b64)])).map(pixels);
      let ink = 0;
      let strong = 0;
      for (let i = 0; i < pa.length; i += 4) {
        if (pa[i] < 128) ink++;
        if (Math.max(Math.abs(pa[i] - pb[i]), Math.abs(pa[i + 1] - pb[i + 1]), Math.abs(pa[i + 2] - pb[i + 2])) > 128) strong++;
      }
      return { ink, strong };
    },
    [a.toString('base64'), b.toString('base64')],
  );
}

function crc32(buf) {
  let c = ~0;
  for (const byte of buf) {
    c ^= byte;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
/** A w×h PNG: red on the left half, blue on the right, so a rotation shows. */
function makePng(w, h) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const rows = [];
  for (let y = 0; y < h; y++) {
    const row = Buffer.alloc(1 + w * 3);
    for (let x = 0; x < w; x++) row.set(x < w / 2 ? [220, 40, 40] : [40, 60, 220], 1 + x * 3);
    rows.push(row);
  }
  const sig = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([sig, chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

/** A PDF of `pages` pages, each with a filled rectangle and a line of text, offsets computed. */
function makePdf(pages) {
  const content = 'BT /F1 24 Tf 40 120 Td (Hello PDF) Tj ET\n0.2 0.3 0.9 rg 40 40 160 40 re f\n';
  const page = '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 3 0 R /Resources << /Font << /F1 4 0 R >> >> >>';
  const kids = Array.from({ length: pages }, (_, i) => `${i + 5} 0 R`).join(' ');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`,
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    ...Array.from({ length: pages }, () => page),
  ];
  let out = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

test('PDF viewer: a tiny PDF is drawn near the view only, zooms in and returns to fit width', async (t) => {
  await writeBinary(t.node, 'docs/tiny.pdf', makePdf(9));
  const { page } = await openViewer(t, 'docs/tiny.pdf');
  await page.waitForSelector('.fv-pdf-canvas[data-drawn="true"]');
  assertEqual(await page.textContent('.fv-pdf .fv-muted:last-of-type'), '/ 9', 'page count');
  const drawnPages = () => page.$$eval('.fv-pdf-page', (els) => els.filter((el) => el.querySelector('canvas')).map((el) => Number(el.dataset.page)));
  assertEqual(await drawnPages(), [1, 2, 3], 'pages within two of the first');
  await page.fill('input[aria-label="页码"]', '7');
  await page.press('input[aria-label="页码"]', 'Enter');
  await t.until('pages around 7', async () => JSON.stringify(await drawnPages()) === '[5,6,7,8,9]');
  await page.fill('input[aria-label="页码"]', '1');
  await page.press('input[aria-label="页码"]', 'Enter');
  await t.until('back to the first page', async () => JSON.stringify(await drawnPages()) === '[1,2,3]');
  await page.waitForSelector('.fv-pdf-page[data-page="1"] .fv-pdf-canvas[data-drawn="true"]');
  const inked = await page.$eval('.fv-pdf-canvas', (c) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i + 2] > 150 && d[i] < 120) n++;
    return n;
  });
  assert(inked > 100, `the rectangle is drawn (${inked} blue pixels)`);
  const zoomText = () => page.textContent('[data-testid="pdf-zoom"]');
  const fitText = await zoomText();
  const width = () => page.$eval('.fv-pdf-page', (el) => el.getBoundingClientRect().width);
  const fitWidth = await width();
  await page.click('.fv-pdf button[aria-label="放大"]');
  await t.until('zoomed in', async () => (await zoomText()) === `${Math.round(parseInt(fitText, 10) * 1.2)}%` || Math.abs((await width()) - fitWidth * 1.2) < 2);
  await page.waitForSelector('.fv-pdf-canvas[data-drawn="true"]');
  assert(Math.abs((await width()) - fitWidth * 1.2) < 2, 'page grew by 1.2');
  await page.screenshot({ path: path.join(shots, 'pdf-zoomed.png') });
  await page.focus('.fv-pdf-area');
  await page.keyboard.press('0');
  await t.until('fit width again', async () => (await zoomText()) === fitText);
});

test('image viewer: a wide image rotates to stand upright', async (t) => {
  await writeBinary(t.node, 'img/wide.png', makePng(120, 40));
  const { page } = await openViewer(t, 'img/wide.png');
  await page.waitForSelector('.fv-image-img[style*="visible"]');
  const box = () => page.$eval('.fv-image-img', (el) => { const r = el.getBoundingClientRect(); return [r.width, r.height]; });
  const [w0, h0] = await box();
  assert(w0 > h0 * 2.5, `wide at first: ${w0}×${h0}`);
  assertEqual(await page.textContent('[data-testid="image-zoom"]'), '100%', 'a small image fits at natural size');
  await page.click('button[aria-label="向右旋转 90°"]');
  await t.until('rotated', async () => (await page.getAttribute('.fv-image-img', 'data-rotation')) === '90');
  const [w1, h1] = await box();
  assert(h1 > w1 * 2.5, `upright after rotating: ${w1}×${h1}`);
  await page.click('button[aria-label="放大"]');
  assertEqual(await page.textContent('[data-testid="image-zoom"]'), '125%', 'zoom in by 1.25');
  await page.screenshot({ path: path.join(shots, 'image-rotated.png') });

  // The wheel zooms about the pointer: the image point under it stays put.
  const rect = () => page.$eval('.fv-image-img', (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  const before = await rect();
  const pointer = { x: before.x + before.w * 0.25, y: before.y + before.h * 0.75 };
  await page.mouse.move(pointer.x, pointer.y);
  await page.mouse.wheel(0, -100);
  await t.until('wheel zoom', async () => (await page.textContent('[data-testid="image-zoom"]')) !== '125%');
  const after = await rect();
  const u = (pointer.x - after.x) / after.w;
  const v = (pointer.y - after.y) / after.h;
  assert(Math.abs(u - 0.25) < 0.02 && Math.abs(v - 0.75) < 0.02, `point under the pointer kept: ${u.toFixed(3)}, ${v.toFixed(3)}`);
  assert(after.w > before.w * 1.1, 'zoomed in');
});

test('file viewer: a failed last write on close is reported to the host', async (t) => {
  const { node, until } = t;
  await writeText(node, 'notes.txt', 'first');
  const { page } = await openViewer(t, 'notes.txt');
  await until('text', async () => (await page.$('.cq-code-input')) && (await areaValue(page)) === 'first');
  await node.request('POST', '/__standin/faults', { body: { method: 'PUT', path: '/api/v1/files/content', status: 500, message: 'disk full' } });
  await page.click('.cq-code-input');
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' second');
  await page.click('#toggle-viewer');
  await until('the failure reported', async () => (await page.textContent('#close-failures')).includes('notes.txt'));
  await node.request('DELETE', '/__standin/faults');
  assertEqual(await readText(node, 'notes.txt'), 'first', 'nothing written');
});

/** Half a second of quiet 8 kHz mono PCM. */
function makeWav() {
  const samples = 4_000;
  const b = Buffer.alloc(44 + samples * 2);
  b.write('RIFF', 0, 'ascii');
  b.writeUInt32LE(36 + samples * 2, 4);
  b.write('WAVEfmt ', 8, 'ascii');
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(8_000, 24);
  b.writeUInt32LE(16_000, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36, 'ascii');
  b.writeUInt32LE(samples * 2, 40);
  return b;
}

test('media and download: audio streams by link with its route badge; downloads by link, then by the whole-file fallback', async (t) => {
  const { node, until } = t;
  await writeBinary(node, 'sound/quiet.wav', makeWav());
  const { page } = await openViewer(t, 'sound/quiet.wav');
  await page.waitForSelector('audio.fv-media-el');
  const src = await page.getAttribute('audio.fv-media-el', 'src');
  assert(src.startsWith(`${node.url}/file-ticket/`), `streamed by link: ${src}`);
  assertEqual(await page.textContent('.fv-route'), '本地', 'route badge');
  await until('duration shown', async () => (await page.textContent('.fv-media-info')).includes('0:00'));

  const download = async () => {
    await page.click('.fv-head button[aria-label="更多操作"]');
    const [file] = await Promise.all([page.waitForEvent('download'), page.getByRole('menuitem', { name: '下载文件' }).click()]);
    return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
  };
  const byLink = await download();
  assertEqual(byLink.name, 'quiet.wav', 'saved name');
  assert(byLink.bytes.equals(makeWav()), 'the link gave the file');

  // No link (an old node): the whole file arrives as Base64 instead.
  await node.request('POST', '/__standin/faults', { body: { method: 'POST', path: '/api/v1/files/ticket', status: 404, message: 'unknown route' } });
  await node.request('DELETE', '/__standin/requests');
  const byBase64 = await download();
  assert(byBase64.bytes.equals(makeWav()), 'the fallback gave the file');
  const log = (await node.request('GET', '/__standin/requests')).body.data.map((r) => r.path);
  assert(log.some((p) => p.startsWith('/api/v1/files/download')), `whole-file download asked: ${log.join(', ')}`);
  await node.request('DELETE', '/__standin/faults');
});
