// The node information dialog from the console header against the stand-in node: the overview follows a
// chat's state live, the usage dialog exports its records as CSV (read back from the download), and the
// engine update runs to done with the node restarting, then fails once with an install error. Screenshots
// of the dialogs go to test-results/node-info/ for a person to look at.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test, within } from './harness.mjs';

const P = 'desktop';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/node-info');
fs.mkdirSync(shots, { recursive: true });
const headers = { 'X-Project-Id': P };
const shot = (page, name) => page.screenshot({ path: path.join(shots, `${name}.png`) });

const AWKWARD = [
  { model: 'evil,"model"\nline', input: 111, output: 22 },
  { model: '=HYPERLINK("http://x")', input: 333, output: 44 },
];

/** The CSV text split into records, honouring quoted fields (a quoted field may hold commas and line feeds). */
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') (field += '"'), i++;
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') row.push(field), (field = '');
    else if (c === '\n') row.push(field), rows.push(row), (row = []), (field = '');
    else field += c;
  }
  row.push(field);
  rows.push(row);
  return rows;
}

test('node information: live overview, usage export, engine update to done and a failed one', async (t) => {
  const { baseUrl, node, until } = t;
  await node.request('POST', '/__standin/usage', { body: { count: 1_200, days: 3 } });
  await node.request('POST', '/__standin/usage', { body: { records: AWKWARD } });
  await node.request('POST', '/__standin/engine', { body: { latestVersion: '9.9.9', downloadMs: 300, restartMs: 2_500 } });
  const startVersion = (await node.request('GET', '/api/v1/node/host')).body.data.version;

  const b = await t.browser({ viewport: { width: 1200, height: 860 }, acceptDownloads: true });
  await b.context.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  await page.goto(`${baseUrl}/local/sessions/p/${P}/s/s_seed_done`);
  await page.waitForSelector('[data-testid="chat-view"]');
  await page.waitForSelector('#vy-boot', { state: 'detached' });

  // The header's node name opens the dialog on its overview.
  await page.click('[data-action="node-info"]');
  await page.waitForSelector('[data-testid="node-info"][data-tab="overview"]');
  await page.waitForSelector('tr[data-session-id="s_seed_done"]');

  // A chat made now appears by its notification; its turn waits for an approval, then completes.
  const created = await node.request('POST', '/api/v1/sessions', { body: {}, headers });
  const chat = created.body.data.sessionId;
  await page.waitForSelector(`tr[data-session-id="${chat}"]`);
  await node.request('POST', `/api/v1/sessions/${chat}/turns`, { body: { input: '列一下目录 [noask]' }, headers });
  await page.waitForSelector(`tr[data-session-id="${chat}"][data-status="waiting_approval"]`);
  await page.waitForSelector('[data-filter="waiting"][data-count="1"]');
  await shot(page, 'overview-light-1200');
  const approvals = (await node.request('GET', `/api/v1/sessions/${chat}/approvals`, { headers })).body.data;
  await node.request('POST', `/api/v1/sessions/${chat}/approvals/${approvals[0].id}`, { body: { decision: 'once' }, headers });
  await page.waitForSelector(`tr[data-session-id="${chat}"][data-status="completed"]`);
  await page.waitForSelector('[data-filter="waiting"]', { state: 'detached' });

  // Monitor: the host facts of this node.
  await page.click('.cq-ni-tab[data-tab="monitor"]');
  await page.waitForSelector('[data-testid="node-monitor"]');
  assertEqual(await page.textContent('[data-testid="node-version"]'), `v${startVersion} · ${(await node.request('GET', '/api/v1/node/host')).body.data.mode}`, 'engine version');
  await shot(page, 'monitor-light-1200');

  // Usage: the export gathers every record of the range in batches and quotes what must be quoted.
  await page.click('[data-action="open-usage"]');
  await page.waitForSelector('[data-testid="usage-pager"]');
  const range = (await page.textContent('[data-testid="usage-range"]')).split(' – ');
  const expected = (await node.request('GET', `/api/v1/usage/records?from=${range[0]}&to=${range[1]}&limit=1`)).body.data.total;
  assert(expected > 1_200, `records on the node: ${expected}`);
  await shot(page, 'usage-light-1200');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-action="usage-export"]')]);
  assertEqual(download.suggestedFilename(), `usage-node-${range[0]}_${range[1]}.csv`, 'file name');
  const csv = fs.readFileSync(await within(download.path(), 'the download saved'), 'utf8');
  const rows = parseCsv(csv);
  assertEqual(rows[0].join(','), 'ts,projectId,sessionId,vendor,model,input,output,cacheRead,cacheWrite,costUsd,priced,ok', 'header');
  assertEqual(rows.length - 1, expected, 'one record per line');
  assert(rows.every((r) => r.length === 12), 'twelve fields on every line');
  const models = rows.map((r) => r[4]);
  assert(models.includes('evil,"model"\nline'), 'a comma, quotes and a line feed survive');
  assert(models.includes(`'=HYPERLINK("http://x")`), 'a formula is written as text');
  const ordinary = csv.split('\n').find((l) => l.includes(',veyra-chat,1000,200,'));
  assert(ordinary && !ordinary.includes('"'), `ordinary lines are unquoted: ${ordinary}`);

  // Pricing: a new rate is saved upper-cased beside the node's own, and a dollar rate is dropped.
  await page.click('[data-action="usage-pricing"]');
  await page.waitForSelector('[data-testid="usage-pricing"] [data-rate-row="0"]');
  for (const [code, value] of [['eur', '0.9'], ['usd', '1']]) {
    await page.click('[data-action="add-rate"]');
    const row = page.locator('[data-testid="usage-pricing"] [data-rate-row]').last();
    await row.locator('input').nth(0).fill(code);
    await row.locator('input').nth(1).fill(value);
  }
  await shot(page, 'pricing-light-1200');
  await page.click('[data-action="pricing-save"]');
  await page.waitForSelector('.cq-ni-saved');
  assertEqual((await node.request('GET', '/api/v1/usage/pricing')).body.data.rate, { CNY: 7.2, EUR: 0.9 }, 'saved rates');
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid="usage-pricing"]', { state: 'detached' });
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid="node-usage"]', { state: 'detached' });

  // Engine update: check, install, the node restarts and answers with the new version.
  await page.click('[data-action="open-update"]');
  await page.waitForSelector('[data-testid="nu-current"]');
  await page.click('[data-action="nu-check"]');
  assertEqual(await (await page.waitForSelector('[data-testid="nu-latest"]')).textContent(), 'v9.9.9', 'latest version');
  await page.click('[data-action="nu-install"]');
  await page.waitForSelector('[data-testid="node-self-update"][data-phase="installing"], [data-testid="node-self-update"][data-phase="restarting"]');
  await shot(page, 'update-installing-light-1200');
  await page.waitForSelector('[data-testid="node-self-update"][data-phase="done"]', { timeout: 60_000 });
  assertEqual(await page.textContent('[data-testid="nu-message"]'), 'Updated to v9.9.9', 'done message');
  await shot(page, 'update-done-light-1200');
  await page.keyboard.press('Escape');
  await until('the monitor reads the new version', async () => (await page.textContent('[data-testid="node-version"]')).startsWith('v9.9.9'));

  // A failing install: the node keeps its version and the panel shows the node's install error.
  await node.request('POST', '/__standin/engine', { body: { latestVersion: '10.0.0', fail: true } });
  await page.click('[data-action="open-update"]');
  await page.waitForSelector('[data-testid="nu-current"]');
  await page.click('[data-action="nu-check"]');
  await page.waitForSelector('[data-testid="nu-latest"]');
  await page.click('[data-action="nu-install"]');
  await page.waitForSelector('[data-testid="node-self-update"][data-phase="failed"]', { timeout: 60_000 });
  assert((await page.textContent('[data-testid="nu-message"]')).includes('checksum mismatch'), 'install error shown');
  await page.keyboard.press('Escape');

  // The settings tab holds the node settings panel.
  await page.click('.cq-ni-tab[data-tab="settings"]');
  await page.waitForSelector('[data-testid="node-info"] [data-testid="node-settings"]');

  // Dark, at the main window's minimum width and narrow.
  await page.evaluate(() => localStorage.setItem('vyagent.portal.theme', 'dark'));
  await page.setViewportSize({ width: 980, height: 720 });
  await page.reload();
  await page.waitForSelector('[data-testid="chat-view"]');
  await page.click('[data-action="node-info"]');
  await page.waitForSelector('tr[data-session-id="s_seed_done"]');
  await shot(page, 'overview-dark-980');
  await page.click('.cq-ni-tab[data-tab="monitor"]');
  await page.waitForSelector('[data-testid="node-monitor"]');
  await shot(page, 'monitor-dark-980');
  await page.click('[data-action="open-usage"]');
  await page.waitForSelector('[data-testid="usage-pager"]');
  await shot(page, 'usage-dark-980');
  await page.keyboard.press('Escape');
  await page.setViewportSize({ width: 390, height: 800 });
  await page.waitForSelector('[data-testid="node-monitor"]');
  await shot(page, 'monitor-dark-390');
  await page.click('[data-action="open-usage"]');
  await page.waitForSelector('[data-testid="usage-pager"]');
  await shot(page, 'usage-dark-390');
});

test('a project opened from the node information dialog\'s settings opens in the console, with the dialog closed', async ({ baseUrl, node, browser }) => {
  const made = await node.request('POST', '/api/v1/projects', { body: { name: 'Second project' } });
  assertEqual(made.status, 200, 'project made');
  const other = made.body.data.id;
  try {
    const b = await browser({ viewport: { width: 1200, height: 820 } });
    await b.context.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
    const page = await b.newPage();
    await page.goto(`${baseUrl}/local/sessions/p/${P}/s/s_seed_done`);
    await page.waitForSelector('[data-testid="chat-view"]');
    await page.click('[data-action="node-info"]');
    await page.click('.cq-ni-tab[data-tab="settings"]');
    await page.click('[data-testid="node-info"] .cq-ns-nav-item[data-section="project"]');
    await page.click(`[data-testid="node-info"] .cq-project-item[data-project-id="${other}"] .cq-project-open`);
    await page.waitForSelector('[data-testid="node-info"]', { state: 'detached' });
    await page.waitForURL((url) => url.pathname.includes(`/p/${other}`));
  } finally {
    await node.request('DELETE', `/api/v1/projects/${other}`);
  }
});
