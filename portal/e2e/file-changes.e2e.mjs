// An open file tab and the file changing under it, through the local console's files route against the
// stand-in node: an agent turn writes the file while the tab is clean (the tab shows the new text) and
// while it holds unsaved edits (the conflict shows, and no autosave writes the old text over the agent's);
// the user keeps their edits; Refresh with unsaved edits (a failed save left them) asks first. The same
// for a change made outside the program (a shell appending to the file).

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, openDesktopPage, screenshotThemes, test } from './harness.mjs';

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const FILE = 'standin-notes.md';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/file-changes');
fs.mkdirSync(shots, { recursive: true });

const readText = async (node) => {
  const r = await node.request('GET', `/api/v1/files/content?path=${FILE}`, { headers });
  return r.body.data.content;
};
const areaSel = '.cq-tab-content:not([hidden]) .fv-root textarea';
const areaText = (page) => page.evaluate((sel) => document.querySelector(sel)?.value ?? null, areaSel);

// One agent turn that writes the file (the chat runs in auto mode, so the write needs no approval).
async function agentWrites(node, sid, topic, until) {
  const turns = (await node.request('GET', `/api/v1/sessions/${sid}/changes`, { headers })).body.data.turns.length;
  const r = await node.request('POST', `/api/v1/sessions/${sid}/turns`, { body: { input: `${topic} [write] [noask]` }, headers });
  assertEqual(r.status, 200, 'turn accepted');
  await until('the agent wrote the file', async () => (await node.request('GET', `/api/v1/sessions/${sid}/changes`, { headers })).body.data.turns.length > turns);
  return readText(node);
}

test('an open tab follows an agent edit when clean, shows the conflict when dirty, and never writes the old text', async (t) => {
  const { node, until } = t;
  await node.request('PUT', '/api/v1/files/content', { body: { path: FILE, content: '# my notes\n' }, headers });
  const created = await node.request('POST', '/api/v1/sessions', { body: { mode: 'auto' }, headers });
  const sid = created.body.data.sessionId;
  await node.request('PATCH', `/api/v1/sessions/${sid}/mode`, { body: { mode: 'auto' }, headers });

  const page = await openDesktopPage(t, `/local/files/p/${P}`);
  await page.click(`.ft-row[data-path="${FILE}"]`);
  await until('the file shown', async () => (await areaText(page)) === '# my notes\n');

  // Clean: the agent's text comes in by itself.
  const first = await agentWrites(node, sid, '第一次', until);
  await until('the clean tab shows the agent text', async () => (await areaText(page)) === first);
  assertEqual(await page.$('[data-testid="file-conflict"]'), null, 'no conflict for a clean tab');

  // Dirty: typed text whose autosave reaches the node only after the agent wrote again (the node holds the
  // request back until then): it is refused, the conflict shows, and the agent's text stays.
  await node.request('POST', '/__standin/faults', { body: { method: 'PUT', path: '/api/v1/files/content', hold: true, times: 1 } });
  await page.click(areaSel);
  await page.keyboard.press('Control+End');
  await page.keyboard.type('my line\n');
  const mine = first + 'my line\n';
  const second = await agentWrites(node, sid, '第二次', until);
  await node.request('DELETE', '/__standin/faults');
  await page.waitForSelector('[data-testid="file-conflict"]');
  await page.waitForTimeout(2_000); // past any autosave's delay
  assertEqual(await readText(node), second, 'no autosave wrote the old text over the agent');
  assertEqual(await page.textContent('[data-testid="save-status"]'), 'Conflict', 'the status says so');
  assertEqual(await areaText(page), mine, 'the edits are still there');
  await page.click('[data-testid="file-conflict"] [data-action="compare"]');
  await page.waitForSelector('.fv-compare-dialog .cq-diff-add');
  await page.screenshot({ path: path.join(shots, 'compare-1200.png') });
  await page.click('.fv-compare-dialog [data-action="keep-mine"]');
  await until('my edits written over it', async () => (await readText(node)) === mine);
  // The node has the text before the page has its answer: the bar goes when the answer arrives.
  await page.waitForSelector('[data-testid="file-conflict"]', { state: 'detached' });

  // Refresh with unsaved edits asks first: a failed save leaves them the only copy.
  await node.request('POST', '/__standin/faults', { body: { method: 'PUT', path: '/api/v1/files/content', status: 500, message: 'disk full' } });
  const before = await areaText(page);
  await page.click(areaSel);
  await page.keyboard.press('Control+End');
  await page.keyboard.type('unsaved');
  await page.waitForSelector('.fv-message-err');
  await page.click('.fv-head .cq-dropdown-trigger');
  await page.getByRole('menuitem', { name: 'Refresh files' }).click();
  await page.waitForSelector('.cq-modal-confirm');
  await page.getByRole('button', { name: 'Cancel' }).click();
  await page.waitForSelector('.cq-modal-confirm', { state: 'detached' });
  assertEqual(await areaText(page), before + 'unsaved', 'cancelling keeps the edits');
  await node.request('DELETE', '/__standin/faults');
  await page.click('.fv-head .cq-dropdown-trigger');
  await page.getByRole('menuitem', { name: 'Refresh files' }).click();
  await page.getByRole('button', { name: 'Discard and refresh' }).click();
  await until('the file read again', async () => (await areaText(page)) === before);
  assert((await readText(node)) === before, 'the file kept');

  // The conflict bar itself, in both themes and widths: typed text that cannot be saved, then a change.
  await node.request('POST', '/__standin/faults', { body: { method: 'PUT', path: '/api/v1/files/content', status: 500, message: 'disk full' } });
  await page.click(areaSel);
  await page.keyboard.type('x');
  await page.waitForSelector('.fv-message-err');
  await node.request('DELETE', '/__standin/faults');
  await node.request('PUT', '/api/v1/files/content', { body: { path: FILE, content: 'from elsewhere\n' }, headers });
  await page.waitForSelector('[data-testid="file-conflict"]');
  await screenshotThemes(page, shots, 'conflict');
});

test('an open tab follows a change made outside the program: the new text when clean, the conflict when it holds edits', async (t) => {
  const { node, until } = t;
  const OUT = 'outside-notes.md';
  const onDisk = path.join(node.workspace, OUT);
  await node.request('PUT', '/api/v1/files/content', { body: { path: OUT, content: 'first\n' }, headers });
  const page = await openDesktopPage(t, `/local/files/p/${P}`);
  await page.click(`.ft-row[data-path="${OUT}"]`);
  await until('the file shown', async () => (await areaText(page)) === 'first\n');

  // Clean: what `echo x >> file` in a shell does.
  fs.appendFileSync(onDisk, 'x\n');
  await until('the clean tab shows the appended text', async () => (await areaText(page)) === 'first\nx\n');
  assertEqual(await page.$('[data-testid="file-conflict"]'), null, 'no conflict for a clean tab');

  // Edits that cannot be saved yet (the node refuses writes for now): the next outside change raises the
  // conflict, and the edits stay as typed.
  await node.request('POST', '/__standin/faults', { body: { method: 'PUT', path: '/api/v1/files/content', status: 500, message: 'disk full' } });
  await page.click(areaSel);
  await page.keyboard.press('Control+End');
  await page.keyboard.type('mine');
  await page.waitForSelector('.fv-message-err');
  fs.appendFileSync(onDisk, 'y\n');
  await page.waitForSelector('[data-testid="file-conflict"]');
  await node.request('DELETE', '/__standin/faults');
  assertEqual(await areaText(page), 'first\nx\nmine', 'the edits are still there');
  assertEqual(fs.readFileSync(onDisk, 'utf8'), 'first\nx\ny\n', 'the outside text on disk');
});
