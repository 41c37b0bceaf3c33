// The workspace file tree and file tabs through the local console's files route, against the stand-in
// node's real workspace: a dropped folder uploaded (nested files and an empty folder), a rename with F2,
// a move by dragging a row onto a folder, a content search whose hit opens the file at its line, a zip
// download, and a file opened and edited until autosave reaches the node. Screenshots (light and dark,
// 1200, 980 and 390 px wide) go to test-results/files/ for a person to look at.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test, within } from './harness.mjs';

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/files');
fs.mkdirSync(shots, { recursive: true });

async function writeText(node, filePath, content) {
  const r = await node.request('PUT', '/api/v1/files/content', { body: { path: filePath, content }, headers });
  assertEqual(r.status, 200, `write ${filePath}`);
}
async function readText(node, filePath) {
  const r = await node.request('GET', `/api/v1/files/content?path=${encodeURIComponent(filePath)}`, { headers });
  return r.status === 200 ? r.body.data.content : null;
}
async function names(node, dir) {
  const r = await node.request('GET', `/api/v1/files?path=${encodeURIComponent(dir)}`, { headers });
  return r.status === 200 ? r.body.data.entries.map((e) => e.name) : null;
}

const row = (p) => `.ft-row[data-path="${p}"]`;

/**
 * Drops a folder on a row the way the operating system hands one to the page: as a file-system entry
 * (a page cannot build real ones; only this edge is played).
 */
function dropFolder(page, target) {
  return page.evaluate((selector) => {
    const file = (name, text) => ({ name, isFile: true, isDirectory: false, file: (ok) => ok(new File([text], name, { type: 'text/plain' })) });
    const dir = (name, children) => ({
      name,
      isFile: false,
      isDirectory: true,
      createReader: () => {
        let given = false;
        return { readEntries: (ok) => ok(given ? [] : ((given = true), children)) };
      },
    });
    const folder = dir('photos', [file('a.txt', 'alpha'), dir('trip', [file('b.txt', 'bravo')]), dir('empty', [])]);
    const transfer = {
      types: ['Files'],
      files: [],
      items: [{ kind: 'file', webkitGetAsEntry: () => folder, getAsFile: () => null }],
      getData: () => '',
      dropEffect: 'none',
    };
    const el = document.querySelector(selector);
    for (const type of ['dragover', 'drop']) {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: transfer });
      el.dispatchEvent(event);
    }
  }, target);
}

test('the file tree: drop a folder, rename, move by drag, search content, zip, open and edit a file', async ({ baseUrl, node, browser, until }) => {
  await writeText(node, 'ft/docs/guide.md', '# Guide\n\nsee the needle here\n');
  await writeText(node, 'ft/src/main.ts', 'export const a = 1;\n\n// find the needle in line three\nexport const b = 2;\n');
  await writeText(node, 'ft/notes.txt', 'loose notes');

  const b = await browser({ viewport: { width: 1200, height: 820 }, acceptDownloads: true });
  await b.context.addInitScript((g) => {
    Object.assign(window, g);
    // Frames without storage (sandboxed or opaque ones) get the globals only.
    if (location.protocol.startsWith('http') && !localStorage.getItem('vyagent.portal.theme')) localStorage.setItem('vyagent.portal.theme', 'light');
  }, { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  await page.goto(`${baseUrl}/local/files/p/${P}`);
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  await page.click(row('ft'));
  await page.click(row('ft/docs'));
  await page.waitForSelector(row('ft/docs/guide.md'));

  // A folder dropped on a folder row lands below it, nested files and the empty folder included.
  await dropFolder(page, row('ft/docs'));
  await until('the dropped folder on the node', async () => JSON.stringify(await names(node, 'ft/docs/photos')) === '["empty","trip","a.txt"]');
  assertEqual(await readText(node, 'ft/docs/photos/trip/b.txt'), 'bravo', 'nested file');
  await page.waitForSelector(row('ft/docs/photos'));

  // F2 renames the one selected entry.
  await page.click(row('ft/notes.txt'));
  await page.waitForSelector('.fv-root');
  await page.click(row('ft/notes.txt'));
  await page.focus('.ft-body');
  await page.keyboard.press('F2');
  await page.fill('.cq-modal-prompt input', 'renamed.txt');
  await page.keyboard.press('Enter');
  await page.waitForSelector(row('ft/renamed.txt'));
  assertEqual(await readText(node, 'ft/renamed.txt'), 'loose notes', 'renamed on the node');
  // The open tab followed the rename.
  await until('the tab follows', async () => (await page.evaluate(() => decodeURIComponent(location.pathname))).endsWith('/f/ft/renamed.txt'));

  // Dragging a row onto a folder moves it there.
  await page.dragAndDrop(row('ft/renamed.txt'), row('ft/src'));
  await until('the moved file on the node', async () => (await readText(node, 'ft/src/renamed.txt')) === 'loose notes');
  assertEqual(await readText(node, 'ft/renamed.txt'), null, 'gone from its old folder');
  await page.waitForSelector(row('ft/src/renamed.txt'));

  // Content search: hits grouped by file, the match marked; a hit opens its file at its line.
  await page.click('[data-action="search"]');
  await page.click('.ft-search-mode[data-mode="content"]');
  await page.fill('.ft-search-input', 'needle');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.ft-hit-group');
  const groups = await page.$$eval('.ft-hit-group', (g) => g.map((x) => x.dataset.path).sort());
  assertEqual(groups, ['ft/docs/guide.md', 'ft/src/main.ts'], 'hit groups');
  assertEqual(await page.$$eval('.ft-hit-text mark', (m) => m.map((x) => x.textContent)), ['needle', 'needle'], 'marks');
  await page.screenshot({ path: path.join(shots, 'search-light-1200.png') });
  await page.click('.ft-hit-group[data-path="ft/src/main.ts"] .ft-hit');
  await page.waitForSelector('.ft-search', { state: 'detached' });
  await until('the hit opened', async () => (await page.evaluate(() => decodeURIComponent(location.pathname))).endsWith('/f/ft/src/main.ts'));
  await page.waitForSelector(`${row('ft/src/main.ts')}.ft-open`);

  // Zip download of a folder from its context menu.
  await page.click(row('ft/docs'), { button: 'right' });
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('.ft-menu [data-action="zip"]')]);
  assertEqual(download.suggestedFilename(), 'docs.zip', 'zip name');
  const zip = fs.readFileSync(await within(download.path(), 'the download saved'));
  assert(zip.subarray(0, 2).toString() === 'PK' && zip.includes(Buffer.from('photos/trip/b.txt')), 'a zip holding the folder');

  // Opening a file and typing: the edit reaches the node by autosave.
  await page.click(row('ft/docs/guide.md'));
  await page.waitForSelector('.cq-tab-content:not([hidden]) .fv-root textarea');
  await page.click('.cq-tab-content:not([hidden]) .fv-root textarea');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('edited in the tab');
  await until('autosave reached the node', async () => (await readText(node, 'ft/docs/guide.md'))?.endsWith('edited in the tab'));

  // Screenshots: the tree with a multi-selection and its menu, light and dark, wide, minimum and narrow.
  await page.click(row('ft/docs/photos'), { modifiers: ['Control'] });
  await page.click(row('ft/docs/guide.md'), { button: 'right' });
  await page.waitForSelector('.ft-menu');
  await page.screenshot({ path: path.join(shots, 'tree-light-1200.png') });
  await page.keyboard.press('Escape');
  await page.waitForSelector('.ft-menu', { state: 'detached' });
  for (const [theme, width] of [
    ['light', 980],
    ['dark', 1200],
    ['dark', 980],
    ['light', 390],
    ['dark', 390],
  ]) {
    await page.evaluate((t) => localStorage.setItem('vyagent.portal.theme', t), theme);
    await page.setViewportSize({ width, height: width < 500 ? 780 : 820 });
    await page.goto(`${baseUrl}/local/files/p/${P}`);
    await page.waitForSelector('#vy-boot', { state: 'detached' });
    // A narrow window shows the open tab first; the app bar's back leads to the panel.
    if (width < 500) await page.click('.appbar-back');
    await page.waitForSelector(row('ft'));
    if (!(await page.$(row('ft/docs')))) await page.click(row('ft'));
    await page.waitForSelector(row('ft/docs'));
    await page.screenshot({ path: path.join(shots, `tree-${theme}-${width}.png`) });
  }
});
