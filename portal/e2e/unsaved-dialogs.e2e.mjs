// Dialogs that hold unsaved edits, reached as a user reaches them in the local console against the stand-in
// node: the node settings keep a half-made provider over a click outside (the user is asked and keeps
// editing), their Save stays in the window at its minimum size and on a phone, Escape drops the edits only
// once the user says so, and removing the project's last MCP server is saved like any other edit: it stays
// removed when the settings open again.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, openDesktopPage, test } from './harness.mjs';

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/unsaved-dialogs');
fs.mkdirSync(shots, { recursive: true });
const TAB = '.cq-tab-content:not([hidden])';
const DIALOG = '[role="dialog"].cq-ni-dialog';
const ASK = '[role="dialog"].cq-modal-discard';

async function shot(page, name) {
  for (const dark of [false, true]) {
    await page.evaluate((d) => document.documentElement.classList.toggle('dark', d), dark);
    await page.screenshot({ path: path.join(shots, `${name}-${dark ? 'dark' : 'light'}-${page.viewportSize().width}.png`) });
  }
  await page.evaluate(() => document.documentElement.classList.remove('dark'));
}

/** The button is inside the window and is what a click at its middle reaches. */
async function reachable(page, selector) {
  const box = await page.locator(selector).boundingBox();
  const { width, height } = page.viewportSize();
  if (!box || box.y < 0 || box.y + box.height > height || box.x < 0 || box.x + box.width > width) return false;
  return page.evaluate(([sel, x, y]) => {
    const hit = document.elementFromPoint(x, y);
    return !!hit && !!hit.closest(sel);
  }, [selector, box.x + box.width / 2, box.y + box.height / 2]);
}

async function openSettings(page) {
  await page.selectOption(`${TAB} .cq-provider-select`, '__open_llm_settings__');
  await page.waitForSelector(`${DIALOG} .cq-ns-nav-item.cq-active[data-section="llm"]`);
}

test('node settings ask before dropping edits, keep Save in view, and save the removal of the last MCP server', async (t) => {
  const { node } = t;
  await node.request('PUT', '/api/v1/mcp', { headers, body: { servers: [{ name: 'github', type: 'stdio', command: 'npx -y github-mcp', enabled: true }] } });
  const sessionId = (await node.request('POST', '/api/v1/sessions', { body: { mode: 'auto' }, headers })).body.data.sessionId;
  const page = await openDesktopPage(t, `/local/sessions/p/${P}/s/${sessionId}`);
  await page.waitForSelector(`${TAB} .cq-rich-input`);

  // A provider half made, then a click outside the dialog: the user is asked, and keeping on keeps it all.
  await openSettings(page);
  await page.click(`${DIALOG} [data-preset="custom"]`);
  const providerId = await page.$$eval(`${DIALOG} .cq-ns-card[data-provider]`, (cards) => cards.at(-1).dataset.provider);
  const row = `${DIALOG} [data-provider="${providerId}"]`;
  await page.fill(`${row} input[name="providerName"]`, 'Half made');
  await page.mouse.click(5, 400);
  await page.waitForSelector(ASK);
  await shot(page, 'ask');
  await page.click(`${ASK} [data-action="keep-editing"]`);
  await page.waitForSelector(ASK, { state: 'detached' });
  assertEqual(await page.inputValue(`${row} input[name="providerName"]`), 'Half made', 'the edit kept');

  // Save stays where it can be clicked, at the window's minimum size and on a phone.
  for (const [width, height] of [[980, 640], [390, 640]]) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert(await reachable(page, `${DIALOG} .cq-ns-save`), `Save reachable at ${width}x${height}`);
    await shot(page, 'provider-save');
  }
  await page.setViewportSize({ width: 1200, height: 820 });

  // Escape asks too; discarding drops the provider, which the node never got.
  await page.keyboard.press('Escape');
  await page.waitForSelector(ASK);
  await page.click(`${ASK} [data-action="discard"]`);
  await page.waitForSelector(DIALOG, { state: 'detached' });
  await openSettings(page);
  assertEqual(await page.$$eval(`${DIALOG} input[name="providerName"]`, (is) => is.map((i) => i.value).filter((v) => v === 'Half made')), [], 'nothing saved');

  // The last editable MCP server removed: Save stays, the removal is saved and holds after reopening.
  await page.click(`${DIALOG} .cq-ns-nav-item[data-section="mcp"]`);
  await page.waitForSelector(`${DIALOG} .cq-mcp-card[data-mcp="github"]`);
  await page.click(`${DIALOG} .cq-mcp-card[data-mcp="github"] .cq-mcp-remove`);
  await page.waitForSelector(`${DIALOG} .cq-mcp-card[data-mcp="github"]`, { state: 'detached' });
  await page.setViewportSize({ width: 980, height: 640 });
  assert(await reachable(page, `${DIALOG} .cq-mcp-save`), 'the MCP save reachable at 980x640');
  await shot(page, 'mcp-removed');
  await page.setViewportSize({ width: 1200, height: 820 });
  await page.click(`${DIALOG} .cq-mcp-save`);
  await page.waitForSelector(`${DIALOG} [data-testid="ns-status"][data-kind="ok"]`);
  // Saved: closing asks nothing.
  await page.keyboard.press('Escape');
  await page.waitForSelector(DIALOG, { state: 'detached' });
  assertEqual(await page.$(ASK), null, 'no question after saving');
  const servers = (await node.request('GET', '/api/v1/mcp', { headers })).body.data;
  assertEqual(servers.map((s) => s.name), ['files'], 'the node holds only its built-in server');
  await openSettings(page);
  await page.click(`${DIALOG} .cq-ns-nav-item[data-section="mcp"]`);
  await page.waitForSelector(`${DIALOG} .cq-mcp-card`);
  assertEqual(await page.$(`${DIALOG} .cq-mcp-card[data-mcp="github"]`), null, 'still removed after reopening');
});
