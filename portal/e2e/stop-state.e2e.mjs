// Stop while the agent waits for an approval, through the chat route against the stand-in node: the row
// of the tool that waited ends as interrupted (not "awaiting approval" for ever), and the to-do lane shows
// the item that was in progress as stopped, without the live marker.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assertEqual, openDesktopPage, screenshotThemes, test } from './harness.mjs';

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/stop-state');
fs.mkdirSync(shots, { recursive: true });

test('after Stop the tool row and the to-do lane show their final state', async (t) => {
  const { node } = t;
  const sessionId = (await node.request('POST', '/api/v1/sessions', { body: {}, headers })).body.data.sessionId;
  await node.request('PATCH', `/api/v1/sessions/${sessionId}/mode`, { body: { mode: 'interactive' }, headers });
  const page = await openDesktopPage(t, `/local/sessions/p/${P}/s/${sessionId}`);
  await page.fill('.cq-rich-input', '整理一下 [noask]');
  await page.press('.cq-rich-input', 'Enter');

  // The turn waits for the shell command's approval, with its first to-do in progress.
  await page.waitForSelector('.cq-approval');
  await page.waitForSelector('[data-testid="todo-panel"] .cq-todo-item[data-status="in_progress"]');
  await page.click('.cq-runbar-toggle');
  await page.waitForSelector('.cq-row[data-kind="tool"].cq-tool-approval[data-status="proposed"]');

  await page.click('[data-action="interrupt"]');
  await page.waitForSelector('.cq-row[data-kind="turnEnd"][data-status="interrupted"]');
  await page.waitForSelector('.cq-row[data-kind="tool"].cq-tool-approval[data-status="interrupted"]');
  assertEqual(await page.$$eval('.cq-row[data-kind="tool"]', (rows) => rows.filter((r) => ['proposed', 'running'].includes(r.dataset.status)).length), 0, 'no tool left waiting or running');
  assertEqual(await page.$$eval('.cq-todo-item', (items) => items.map((i) => i.dataset.status)), ['stopped', 'pending', 'pending'], 'the to-dos as the stop left them');
  assertEqual(await page.$('[data-testid="todo-panel"] .cq-live-dot'), null, 'no live marker');
  assertEqual(await page.textContent('[data-testid="todo-panel"] .cq-todo-stopped-tag'), 'Stopped', 'the lane says it stopped');
  await screenshotThemes(page, shots, 'stopped');
});
