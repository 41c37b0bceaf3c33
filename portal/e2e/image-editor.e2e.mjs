// The image editor in the local console's file tabs, against the stand-in node's real workspace.
// Tabs stay mounted while hidden and the editor listens for undo and redo on the whole window: a key pressed
// while another tab is in front, or in a text field, must leave a hidden or unfocused edit alone; on the
// editor itself it undoes and redoes. Then a WebP edit in an engine that cannot encode WebP (WebKit; here
// Chromium with its WebP encoder taken away) is saved as a new PNG beside the original, under a free name,
// and the original stays as it was.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, screenshotThemes, test } from './harness.mjs';
import { png } from './png.mjs';

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/image-editor');
fs.mkdirSync(shots, { recursive: true });

/** A solid RGBA PNG of `width` × `height`. */
const solidPng = (width, height, [r, g, b]) => png(width, height, () => [r, g, b, 255]);

async function writeBinary(node, filePath, bytes) {
  const r = await node.request('POST', '/api/v1/files/binary', { body: { path: filePath, base64: Buffer.from(bytes).toString('base64') }, headers });
  assertEqual(r.status, 200, `write ${filePath}`);
}
async function readBinary(node, filePath) {
  const r = await node.request('GET', `/api/v1/files/download?path=${encodeURIComponent(filePath)}`, { headers });
  return r.status === 200 ? Buffer.from(r.body.data.base64, 'base64') : null;
}
async function writeText(node, filePath, content) {
  const r = await node.request('PUT', '/api/v1/files/content', { body: { path: filePath, content }, headers });
  assertEqual(r.status, 200, `write ${filePath}`);
}

const row = (p) => `.ft-row[data-path="${p}"]`;
const front = '.cq-tab-content:not([hidden])';
// The editor's undo state, read whether its tab is in front or not.
const canUndo = (page, file) =>
  page.$eval(`.cq-tab-content[data-tab-id="f:${file}"] .ie-tool[aria-label="Undo"]`, (b) => !b.disabled);
const canRedo = (page, file) =>
  page.$eval(`.cq-tab-content[data-tab-id="f:${file}"] .ie-tool[aria-label="Redo"]`, (b) => !b.disabled);

/** Opens `file` from the tree (its folder open) and its image editor, and rotates once: one undo step. */
async function editAndRotate(page, until, file) {
  await page.click(row(file));
  await page.click(`${front} button[aria-label="Edit image"]`);
  await page.waitForSelector(`${front} [data-testid="image-crop"]`);
  await page.click(`${front} .ie-tool[aria-label="Rotate right 90°"]`);
  await until(`${file}: one step to undo`, () => canUndo(page, file));
}

test('undo keys reach only the image editor in front, and never a text field; a WebP edit the engine cannot encode is saved as a new PNG', async ({ baseUrl, node, browser, until }) => {
  await writeBinary(node, 'imgs/pic.png', solidPng(60, 30, [200, 30, 30]));
  await writeText(node, 'imgs/note.txt', '');

  const b = await browser({ viewport: { width: 1200, height: 820 } });
  // A WebP file made by the browser's own encoder, before that encoder is taken away below.
  const maker = await b.newPage();
  const webp = await maker.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 40;
    c.height = 20;
    const ctx = c.getContext('2d');
    ctx.fillStyle = '#1e6bd6';
    ctx.fillRect(0, 0, 40, 20);
    return c.toDataURL('image/webp').split(',')[1];
  });
  await maker.close();
  const webpBytes = Buffer.from(webp, 'base64');
  assertEqual(webpBytes.subarray(8, 12).toString(), 'WEBP', 'the fixture is WebP');
  await writeBinary(node, 'imgs/pic.webp', webpBytes);

  await b.context.addInitScript((g) => {
    Object.assign(window, g);
    if (location.protocol.startsWith('http') && !localStorage.getItem('vyagent.portal.theme')) localStorage.setItem('vyagent.portal.theme', 'light');
    // As WebKit: asked for WebP, the canvas answers PNG.
    const encode = HTMLCanvasElement.prototype.toDataURL;
    HTMLCanvasElement.prototype.toDataURL = function (type, ...rest) {
      return encode.call(this, type === 'image/webp' ? 'image/png' : type, ...rest);
    };
  }, { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  await page.goto(`${baseUrl}/local/files/p/${P}`);
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  await page.click(row('imgs'));
  await editAndRotate(page, until, 'imgs/pic.png');

  // A text file in front: its own undo takes Ctrl+Z; the hidden edit keeps its step.
  await page.click(row('imgs/note.txt'));
  const area = `${front} .fv-root textarea`;
  await page.waitForSelector(area);
  await page.click(area);
  await page.keyboard.type('abc');
  await page.keyboard.press('Control+z');
  // Not a text field either: a row of the tree, with the image's tab still behind.
  await page.click(row('imgs/note.txt'));
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+y');
  assert(await canUndo(page, 'imgs/pic.png'), 'the hidden edit was not undone');
  assert(!(await canRedo(page, 'imgs/pic.png')), 'nor redone');

  // The image in front again: a key in its own width field is the field's, a key elsewhere is the editor's.
  await page.click(`.cq-tab[data-tab-id="f:imgs/pic.png"]`);
  await page.click(`${front} [data-testid="image-width"]`);
  await page.keyboard.press('Control+z');
  assert(await canUndo(page, 'imgs/pic.png'), 'a key in the width field leaves the edit alone');
  await page.click(`${front} .ie-hint`);
  await page.keyboard.press('Control+z');
  await until('undone', async () => !(await canUndo(page, 'imgs/pic.png')) && (await canRedo(page, 'imgs/pic.png')));
  await page.keyboard.press('Control+Shift+z');
  await until('redone', () => canUndo(page, 'imgs/pic.png'));

  // WebP: the confirmation says what will happen, and the edit lands in a new PNG file; "pic.png" is taken.
  await editAndRotate(page, until, 'imgs/pic.webp');
  await page.click(`${front} .ie-primary`);
  const message = await page.textContent('.cq-modal-confirm .cq-confirm-message');
  assert(message.includes('WebP') && message.includes('PNG') && message.includes('pic.webp'), `the confirmation says so: ${message}`);
  await screenshotThemes(page, shots, 'webp-confirm');
  await page.click('.cq-modal-confirm .modal-actions button >> nth=-1');
  await page.waitForSelector(`${front} [data-testid="save-message"]:has-text("Saved as pic-2.png")`);
  const saved = await readBinary(node, 'imgs/pic-2.png');
  assert(saved, 'the new file was written');
  assertEqual([...saved.subarray(1, 4)].map((c) => String.fromCharCode(c)).join(''), 'PNG', 'its bytes are PNG');
  // Rotated: 40 × 20 became 20 × 40.
  assertEqual([saved.readUInt32BE(16), saved.readUInt32BE(20)], [20, 40], 'the edit is in it');
  assert((await readBinary(node, 'imgs/pic.webp')).equals(webpBytes), 'the WebP file is as it was');
  assert((await readBinary(node, 'imgs/pic.png')).equals(solidPng(60, 30, [200, 30, 30])), 'the other PNG is as it was');
  assert(b.errors.length === 0, `page errors: ${b.errors.join('; ')}`);
});
