// Open file tabs follow a folder rename in the file tree, through the local console's files route against the
// stand-in node's real workspace: each tab keeps its place in the strip, the one in front stays in front with
// its editor (typed text included) and moves the route, and the list survives a reload under the new paths.
// Then a folder and a file dragged together into a sibling folder: the tabs follow both in one move.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assertEqual, screenshotThemes, test } from './harness.mjs';

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/file-tabs');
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
  return r.status === 200 ? r.body.data.entries.map((e) => e.name).sort() : null;
}

const row = (p) => `.ft-row[data-path="${p}"]`;
const frontArea = '.cq-tab-content:not([hidden]) .fv-root textarea';
// The text of the editor in front; none while a tab's contents are still being made.
const frontText = (page) => page.evaluate((sel) => document.querySelector(sel)?.value ?? null, frontArea);
const routeFile = (page) => page.evaluate(() => decodeURIComponent(location.pathname).split('/f/')[1] ?? null);
const strip = (page) =>
  page.$$eval('.cq-tabs .cq-tab', (tabs) => tabs.map((t) => `${t.dataset.tabId} ${t.querySelector('.cq-tab-title').textContent}${t.classList.contains('cq-tab-active') ? ' *' : ''}`));

test('open file tabs follow a renamed folder, in place, the one in front with its editor and the route', async ({ baseUrl, node, browser, until }) => {
  await writeText(node, 'tabs/docs/one.md', 'first\n');
  await writeText(node, 'tabs/docs/two.md', 'second\n');
  await writeText(node, 'tabs/keep.md', 'kept\n');
  await writeText(node, 'tabs/archive/readme.txt', 'archive\n');

  const b = await browser({ viewport: { width: 1200, height: 820 } });
  await b.context.addInitScript((g) => {
    Object.assign(window, g);
    if (location.protocol.startsWith('http') && !localStorage.getItem('vyagent.portal.theme')) localStorage.setItem('vyagent.portal.theme', 'light');
  }, { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  await page.goto(`${baseUrl}/local/files/p/${P}`);
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  await page.click(row('tabs'));
  await page.click(row('tabs/docs'));

  // Three tabs: two files of the folder with an unrelated one between them; the last opened is in front.
  for (const file of ['tabs/docs/two.md', 'tabs/keep.md', 'tabs/docs/one.md']) {
    await page.click(row(file));
    await until(`${file} in front`, async () => (await routeFile(page)) === file);
  }
  await page.waitForSelector(frontArea);
  await until('the file in front loaded', async () => (await frontText(page)) === 'first\n');
  await page.evaluate((sel) => void (window.__frontArea = document.querySelector(sel)), frontArea);
  await page.click(frontArea);
  await page.keyboard.press('Control+End');
  await page.keyboard.type('typed before the move');

  // Rename the folder from its context menu.
  await page.click(row('tabs/docs'), { button: 'right' });
  await page.click('.ft-menu [data-action="rename"]');
  await page.fill('.cq-modal-prompt input', 'papers');
  await page.keyboard.press('Enter');
  await page.waitForSelector(row('tabs/papers'));

  await until('the route follows the tab in front', async () => (await routeFile(page)) === 'tabs/papers/one.md');
  assertEqual(await strip(page), ['f:tabs/papers/two.md two.md', 'f:tabs/keep.md keep.md', 'f:tabs/papers/one.md one.md *'], 'tabs in their places');
  // The editor in front is the same one, with what was typed: it was not closed and opened again.
  assertEqual(
    await page.evaluate((sel) => window.__frontArea === document.querySelector(sel) && window.__frontArea.value, frontArea),
    'first\ntyped before the move',
    'the editor in front kept',
  );
  await page.screenshot({ path: path.join(shots, 'renamed-light-1200.png') });
  // The typed text reaches the file where it now lies, and nothing brings the old folder back.
  await until('the typed text at the new path', async () => (await readText(node, 'tabs/papers/one.md')) === 'first\ntyped before the move');
  assertEqual(await names(node, 'tabs'), ['archive', 'keep.md', 'papers'], 'the old folder stays gone');

  // The tab behind follows too: it shows its file from the new path, and the tree marks it when in front.
  await page.click('.cq-tab[data-tab-id="f:tabs/papers/two.md"]');
  await until('the route names the second file', async () => (await routeFile(page)) === 'tabs/papers/two.md');
  await until('the second file shown', async () => (await frontText(page)) === 'second\n');
  await page.waitForSelector(`${row('tabs/papers/two.md')}.ft-open`);

  // The stored list holds the new paths: a reload brings the same tabs back.
  await page.reload();
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  await page.waitForSelector('.cq-tabs .cq-tab');
  assertEqual(await strip(page), ['f:tabs/papers/two.md two.md *', 'f:tabs/keep.md keep.md', 'f:tabs/papers/one.md one.md'], 'tabs after a reload');
  await until('the file in front after a reload', async () => (await frontText(page)) === 'second\n');
  assertEqual(await page.$$eval('.cq-tab-content', (c) => c.map((x) => x.dataset.tabId)).then((ids) => ids.some((id) => id.includes('tabs/docs/'))), false, 'no content under the old path');

  // A folder and a file dragged together into a sibling folder: both reports of the one move are followed.
  await page.evaluate((sel) => void (window.__frontArea = document.querySelector(sel)), frontArea);
  if (!(await page.$(row('tabs/keep.md')))) await page.click(row('tabs'));
  await page.click(row('tabs/papers'), { modifiers: ['Control'] });
  await page.click(row('tabs/keep.md'), { modifiers: ['Control'] });
  await page.dragAndDrop(row('tabs/keep.md'), row('tabs/archive'));
  await until('both moved on the node', async () => JSON.stringify(await names(node, 'tabs/archive')) === '["keep.md","papers","readme.txt"]');
  await until('the route follows the moved tab in front', async () => (await routeFile(page)) === 'tabs/archive/papers/two.md');
  assertEqual(
    await strip(page),
    ['f:tabs/archive/papers/two.md two.md *', 'f:tabs/archive/keep.md keep.md', 'f:tabs/archive/papers/one.md one.md'],
    'tabs after the move',
  );
  assertEqual(await page.evaluate((sel) => window.__frontArea === document.querySelector(sel), frontArea), true, 'the editor in front kept over the move');
  await page.click('.cq-tab[data-tab-id="f:tabs/archive/keep.md"]');
  await until('the moved file shown', async () => (await frontText(page)) === 'kept\n');

  await screenshotThemes(page, shots, 'after-reload');
  await page.evaluate(() => document.documentElement.classList.add('dark'));
  await page.setViewportSize({ width: 980, height: 820 });
  await page.screenshot({ path: path.join(shots, 'after-reload-980-dark.png') });
});
