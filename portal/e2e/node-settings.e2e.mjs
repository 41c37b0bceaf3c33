// The node settings and the project dialogs against the stand-in node, reached as a user reaches them in the
// local console: a custom model provider added with its model list fetched and saved, then offered by the
// composer; an MCP server added, tested and saved; a project made from a folder picked (and created) in the
// directory picker, and a node without projects offering the new-project button. Screenshots in light and
// dark, wide, at the window's minimum and narrow go to test-results/settings/.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/settings');
fs.mkdirSync(shots, { recursive: true });
const TAB = '.cq-tab-content:not([hidden])';
// A chat's settings requests open the node information dialog on its settings tab.
const DIALOG = '[role="dialog"].cq-ni-dialog [data-tab="settings"]';

const chatUrl = (baseUrl, sessionId) => `${baseUrl}/local/sessions/p/${encodeURIComponent(P)}/s/${encodeURIComponent(sessionId)}`;
const requests = async (node, method, suffix) =>
  (await node.request('GET', '/__standin/requests')).body.data.filter((r) => r.method === method && r.path.endsWith(suffix));

async function shot(page, name) {
  for (const theme of ['light', 'dark']) {
    await page.evaluate((dark) => document.documentElement.classList.toggle('dark', dark), theme === 'dark');
    await page.screenshot({ path: path.join(shots, `${name}-${theme}-${page.viewportSize().width}.png`) });
  }
  await page.evaluate(() => document.documentElement.classList.remove('dark'));
}

/** The same state at the three widths a user meets: wide, the main window's minimum and a phone. */
async function shotWidths(page, name) {
  const size = page.viewportSize();
  for (const width of [1200, 980, 390]) {
    await page.setViewportSize({ width, height: size.height });
    await shot(page, name);
  }
  await page.setViewportSize(size);
}

async function closeDialogs(page) {
  while (await page.$('[role="dialog"]')) {
    await page.keyboard.press('Escape');
    await page.waitForTimeout(0);
  }
  await page.waitForSelector('[role="dialog"]', { state: 'detached' });
}

test('node settings: a custom provider offered by the composer, an MCP server tested and saved, projects from the picker', async ({ baseUrl, node, browser, until }) => {
  const sessionId = (await node.request('POST', '/api/v1/sessions', { body: { mode: 'auto' }, headers })).body.data.sessionId;
  const b = await browser({ viewport: { width: 1200, height: 820 } });
  await b.context.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  await page.goto(chatUrl(baseUrl, sessionId));
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  await page.waitForSelector(`${TAB} .cq-rich-input`);

  // --- the provider select's settings entry opens the settings on the model section ---
  await page.selectOption(`${TAB} .cq-provider-select`, '__open_llm_settings__');
  await page.waitForSelector(`${DIALOG} .cq-ns-nav-item.cq-active[data-section="llm"]`);
  await page.click(`${DIALOG} [data-preset="custom"]`);
  const providerId = await page.$$eval(`${DIALOG} .cq-ns-card[data-provider]`, (cards) => cards.at(-1).dataset.provider);
  assert(/^p_[0-9a-z]{7}$/.test(providerId), `new provider id ${providerId}`);
  const row = `${DIALOG} [data-provider="${providerId}"]`;
  await page.fill(`${row} input[name="providerName"]`, 'Stand-in LLM');
  await page.fill(`${row} input[name="baseURL"]`, 'https://llm.example/v1');
  await page.fill(`${row} input[name="apiKey"]`, 'sk-e2e-secret');
  await page.click(`${row} .cq-ns-fetch`);
  await page.waitForSelector(`${DIALOG} [data-testid="ns-status"][data-kind="ok"]`);
  assertEqual(await page.inputValue(`${row} input[name="model"]`), 'standin-chat', 'the first model is taken');
  // The node said the vision model reads images; choosing it ticks that box once the typing rests.
  await page.fill(`${row} input[name="model"]`, 'standin-vision');
  await until('the vision model reads images', () => page.isChecked(`${row} input[data-cap="image"]`));
  await page.fill(`${row} input[name="model"]`, 'standin-chat');
  await shotWidths(page, 'provider');
  await page.click(`${DIALOG} .cq-ns-save`);
  await until('saved', async () => (await requests(node, 'PUT', '/api/v1/node/llm')).length === 1);
  await page.waitForSelector(`${DIALOG} [data-testid="ns-status"][data-kind="ok"]`);
  const saved = (await node.request('GET', '/api/v1/node/llm')).body.data.providers.find((p) => p.id === providerId);
  assert(saved && saved.name === 'Stand-in LLM' && saved.model === 'standin-chat' && saved.hasApiKey === true, `stored: ${JSON.stringify(saved)}`);
  const [put] = await requests(node, 'PUT', '/api/v1/node/llm');
  assertEqual(
    put.body.providers.map((p) => [p.id, 'apiKey' in p]),
    [['builtin', false], [providerId, true]],
    'only the typed key is sent',
  );
  await page.waitForSelector(`${row} .cq-ns-key-replace`);
  await closeDialogs(page);

  // The composer offers the new provider and its model.
  await until('the composer lists the provider', async () =>
    (await page.$$eval(`${TAB} .cq-provider-select option`, (o) => o.map((x) => x.value))).includes(providerId),
  );
  await page.selectOption(`${TAB} .cq-provider-select`, providerId);
  await until('its model is offered', async () =>
    (await page.$$eval(`${TAB} .cq-model-select option`, (o) => o.map((x) => x.value))).includes('standin-chat'),
  );

  // --- "/settings", then the MCP section: add, test, save ---
  // A project with no server of its own: the platform's built-in one is there to switch off, so adding is offered.
  await page.click(`${TAB} .cq-rich-input`);
  await page.keyboard.type('/settings');
  await page.keyboard.press('Enter');
  await page.waitForSelector(`${DIALOG} .cq-ns-nav-item.cq-active`);
  await page.click(`${DIALOG} .cq-ns-nav-item[data-section="mcp"]`);
  await page.waitForSelector(`${DIALOG} .cq-mcp-card[data-mcp="files"]`);
  await page.click(`${DIALOG} .cq-mcp-add`);
  const mcp = page.locator(`${DIALOG} .cq-mcp-card`).last();
  await mcp.locator('input[name="mcpName"]').fill('web');
  await mcp.locator('select[name="mcpType"]').selectOption('http');
  await mcp.locator('input[name="mcpUrl"]').fill('https://mcp.example/mcp');
  await mcp.locator('textarea[name="mcpHeaders"]').fill('Authorization=Bearer 1\n=skipped\nX-Team = core');
  await mcp.locator('.cq-mcp-test').click();
  const result = await page.waitForSelector(`${DIALOG} .cq-mcp-card[data-mcp="web"] [data-testid="mcp-result"].cq-ns-ok`);
  assert((await result.textContent()).includes('1'), `test result: ${await result.textContent()}`);
  await shotWidths(page, 'mcp');
  await page.click(`${DIALOG} .cq-mcp-save`);
  await page.waitForSelector(`${DIALOG} [data-testid="ns-status"][data-kind="ok"]`);
  const servers = (await node.request('GET', '/api/v1/mcp', { headers })).body.data;
  assertEqual(servers.map((s) => s.name), ['files', 'web'], 'the built-in server and the one added');
  const web = servers.find((s) => s.name === 'web');
  assertEqual(web && { type: web.type, url: web.url, headers: web.headers }, { type: 'http', url: 'https://mcp.example/mcp', headers: { Authorization: 'Bearer 1', 'X-Team': 'core' } }, 'saved server');
  await page.click(`${DIALOG} .cq-ns-nav-item[data-section="tools"]`);
  await page.waitForSelector(`${DIALOG} .cq-ns-tools [data-tool="run_shell"]`);
  await closeDialogs(page);

  // --- the project bar opens the project manager; a project from a folder made in the picker ---
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-e2e-picker-'));
  fs.writeFileSync(path.join(base, 'notes.txt'), 'hello');
  fs.mkdirSync(path.join(base, 'b-older'));
  await page.click('.cq-project-switch');
  await page.waitForSelector('[role="dialog"].cq-project-manager [data-project-id="desktop"]');
  await page.click('.cq-project-manager .cq-new-project');
  await page.waitForSelector('[role="dialog"].cq-create-project');
  await page.click('.cq-create-project .cq-workspace-advanced');
  await page.fill('.cq-create-project input[name="workspaceRoot"]', base);
  await page.click('.cq-create-project .cq-browse');
  await page.waitForSelector(`.cq-dir-picker .cq-dir-row[data-path="${path.join(base, 'notes.txt')}"]`);
  await page.click('.cq-dir-picker .cq-dir-new');
  await page.fill('.cq-modal-prompt input', '../escape');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.cq-modal-prompt .cq-err-text');
  await page.fill('.cq-modal-prompt input', 'site-2');
  await page.keyboard.press('Enter');
  const made = path.join(base, 'site-2');
  await until('the picker lists the new folder', async () => (await page.inputValue('.cq-dir-picker .cq-dir-path')) === made);
  assert(fs.statSync(made).isDirectory() && !fs.existsSync(path.join(os.tmpdir(), 'escape')), 'one folder made, inside');
  await page.click('.cq-dir-picker .cq-dir-up');
  await page.waitForSelector(`.cq-dir-picker .cq-dir-row[data-path="${made}"]`);
  await page.click('.cq-dir-picker .cq-dir-col[data-sort="name"]');
  assertEqual(
    await page.$$eval('.cq-dir-picker .cq-dir-row[data-path]', (r) => r.map((x) => x.querySelector('.cq-dir-label').textContent)),
    ['b-older', 'site-2', 'notes.txt'],
    'folders first, by name',
  );
  await page.fill('.cq-dir-picker .cq-dir-search input', 'site');
  await page.waitForSelector('.cq-dir-picker .cq-dir-hint');
  await until('the search shows only the match', async () =>
    (await page.$$eval('.cq-dir-picker .cq-dir-row[data-path]', (r) => r.map((x) => x.dataset.path))).join() === made,
  );
  await shotWidths(page, 'picker');
  await page.click(`.cq-dir-picker .cq-dir-row[data-path="${made}"]`);
  await until('the folder is listed', async () => (await page.inputValue('.cq-dir-picker .cq-dir-path')) === made);
  await page.click('.cq-dir-picker .cq-dir-foot .cq-primary');
  await page.waitForSelector('.cq-dir-picker', { state: 'detached' });
  assertEqual(await page.inputValue('.cq-create-project input[name="projectName"]'), 'site-2', 'named after the folder');
  await page.click('.cq-create-project button[type="submit"]');
  await until('the new project is open', async () => decodeURIComponent(new URL(page.url()).pathname).includes('/p/p_'));
  const projects = (await node.request('GET', '/api/v1/projects')).body.data;
  const created = projects.find((p) => p.name === 'site-2');
  assert(created && created.workspaceRoot === made, `created: ${JSON.stringify(projects)}`);
  await until('the bar shows it', async () => (await page.textContent('.cq-project-switch')) === 'site-2');

  // --- the manager lists both; after deleting them all the console offers a new project ---
  await page.click('.cq-project-switch');
  await page.waitForSelector(`.cq-project-manager [data-project-id="${created.id}"].cq-project-current`);
  await shotWidths(page, 'projects');
  for (const id of [created.id, 'desktop']) {
    await page.click(`.cq-project-manager [data-project-id="${id}"] .cq-project-delete`);
    await page.click('.cq-modal-confirm .cq-danger');
    await page.waitForSelector(`.cq-project-manager [data-project-id="${id}"]`, { state: 'detached' });
  }
  await closeDialogs(page);
  await page.click('.cq-frame-empty .cq-create-project');
  await page.waitForSelector('[role="dialog"].cq-create-project');
  await page.click('.cq-create-project button[type="submit"]');
  await page.waitForSelector('[role="dialog"]', { state: 'detached' });
  await until('a project again', async () => (await node.request('GET', '/api/v1/projects')).body.data.length === 1);
  fs.rmSync(base, { recursive: true, force: true });
});
