// Names brought into the workspace are kept as they are, through the local console's files route against
// the stand-in node: a folder "My Docs" picked with the folder upload lands as "My Docs" (not "My-Docs"),
// dropping it again asks before overwriting, and a folder dropped while another transfer runs waits for it
// (the tree says so) instead of being lost.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assertEqual, openDesktopPage, screenshotThemes, test } from './harness.mjs';

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/upload-names');
fs.mkdirSync(shots, { recursive: true });

async function names(node, dir) {
  const r = await node.request('GET', `/api/v1/files?path=${encodeURIComponent(dir)}`, { headers });
  return r.status === 200 ? r.body.data.entries.map((e) => e.name) : null;
}
async function readText(node, filePath) {
  const r = await node.request('GET', `/api/v1/files/content?path=${encodeURIComponent(filePath)}`, { headers });
  return r.status === 200 ? r.body.data.content : null;
}
const row = (p) => `.ft-row[data-path="${p}"]`;

/** Drops a folder {name: {file: text}} on a row as the operating system hands one over: a file-system entry. */
function dropFolder(page, target, name, files) {
  return page.evaluate(([selector, folderName, contents]) => {
    const file = (n, text) => ({ name: n, isFile: true, isDirectory: false, file: (ok) => ok(new File([text], n, { type: 'text/plain' })) });
    const children = Object.entries(contents).map(([n, text]) => file(n, text));
    const folder = {
      name: folderName,
      isFile: false,
      isDirectory: true,
      createReader: () => {
        let given = false;
        return { readEntries: (ok) => ok(given ? [] : ((given = true), children)) };
      },
    };
    const transfer = { types: ['Files'], files: [], items: [{ kind: 'file', webkitGetAsEntry: () => folder, getAsFile: () => null }], getData: () => '', dropEffect: 'none' };
    const el = document.querySelector(selector);
    for (const type of ['dragover', 'drop']) {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: transfer });
      el.dispatchEvent(event);
    }
  }, [target, name, files]);
}

test('a folder keeps its name, a second drop asks about the clash, a drop during a transfer waits for it', async (t) => {
  const { node, until } = t;
  await node.request('PUT', '/api/v1/files/content', { body: { path: 'up/readme.txt', content: 'target folder' }, headers });
  const local = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-upload-'));
  fs.mkdirSync(path.join(local, 'My Docs'));
  fs.writeFileSync(path.join(local, 'My Docs', 'a b.txt'), 'first');

  try {
    const page = await openDesktopPage(t, `/local/files/p/${P}`);
    await page.click(row('up'));
    await page.waitForSelector(row('up/readme.txt'));

    // The folder upload of the tree's menu, into the selected folder.
    await page.click('.ft-head-menu');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('menuitem', { name: 'Upload folder' }).click()]);
    await chooser.setFiles(path.join(local, 'My Docs'));
    await until('"My Docs" on the node', async () => JSON.stringify(await names(node, 'up')) === '["My Docs","readme.txt"]');
    assertEqual(await readText(node, 'up/My Docs/a b.txt'), 'first', 'the file under its own name');

    // The same folder dropped again: the clash is asked about, by the real name.
    await page.waitForSelector(row('up/My Docs'));
    await dropFolder(page, row('up'), 'My Docs', { 'a b.txt': 'second' });
    await page.waitForSelector('.cq-modal-confirm');
    assertEqual((await page.textContent('.cq-modal-confirm .cq-confirm-message')).includes('My Docs'), true, 'the question names the folder');
    await screenshotThemes(page, shots, 'clash');
    await page.click('.cq-modal-confirm .cq-danger');
    await until('overwritten', async () => (await readText(node, 'up/My Docs/a b.txt')) === 'second');

    // A folder dropped while another is being written waits for it; both arrive. The node holds the first
    // write until the second drop has been answered.
    await node.request('POST', '/__standin/faults', { body: { method: 'POST', path: '/api/v1/files/binary', hold: true, times: 1 } });
    await dropFolder(page, row('up'), 'Slow One', { 'x.txt': 'x' });
    await page.waitForSelector('[data-testid="file-tree"][data-busy]');
    await dropFolder(page, row('up'), 'Next One', { 'y.txt': 'y' });
    await page.waitForFunction(() => document.querySelector('.ft-error')?.textContent === 'A transfer is running; these files follow once it is done.');
    await page.screenshot({ path: path.join(shots, 'queued-1200.png') });
    await node.request('DELETE', '/__standin/faults');
    await until('both folders on the node', async () => {
      const list = await names(node, 'up');
      return list?.includes('Slow One') && list?.includes('Next One');
    });
    assertEqual(await readText(node, 'up/Next One/y.txt'), 'y', 'the queued drop written');
  } finally {
    fs.rmSync(local, { recursive: true, force: true });
  }
});
