// Hub answers that leave out a member the pages may not count on: a wallet without `nodeBilling` and a
// task list without `counts`. Each page still shows, with a local note where the missing part would be,
// and the rest of the app (the top bar, other pages) keeps working.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStandinHub } from '../../testing/standin-hub/index.js';
import { assertEqual, screenshotThemes, test } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/answer-guards');
fs.mkdirSync(shots, { recursive: true });

const without = (member) => (data) => {
  delete data[member];
  return data;
};

test('a wallet without node billing and tasks without counts leave their pages working', async ({ browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    // Every answer of the test: pages poll and reload.
    hub.rewriteNext({ method: 'GET', path: '/api/hub/wallet', count: 1000, rewrite: without('nodeBilling') });
    hub.rewriteNext({ method: 'GET', path: '/api/hub/tasks', count: 1000, rewrite: without('counts') });
    const b = await browser({ viewport: { width: 1280, height: 820 } });
    const session = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor('u_alice'), account: 'alice@vyagent.test' });
    await b.context.addInitScript((s) => {
      if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
    }, session);
    const page = await b.newPage();
    const crashes = [];
    page.on('console', (m) => m.type() === 'error' && m.text().startsWith('[render]') && crashes.push(m.text()));

    await page.goto(hub.url + '/settings/api');
    await page.waitForSelector('[data-page="api"] .api-hero');
    await page.waitForSelector('.node-billing .node-billing-unavailable');
    assertEqual(await page.textContent('.node-billing-unavailable'), 'Node billing details are not available right now.', 'the local note');
    assertEqual(await page.$('.render-error'), null, 'no failure shown');
    await screenshotThemes(page, shots, 'api-no-node-billing', { fullPage: true });

    await page.click('.topbar-brand');
    await page.waitForSelector('[data-page="workspace"] .ws-summary');
    // Without the Hub's figures the tiles count the chats of the devices the page has.
    const running = await page.textContent('[data-tile="running"] .ws-stat-value');
    assertEqual(/^\d+$/.test(running.trim()), true, `a count shown: ${running}`);
    await page.click('[data-tile="completed"]');
    await page.waitForSelector('[data-page="workspace"]');
    assertEqual(await page.$('.render-error'), null, 'no failure shown');
    await screenshotThemes(page, shots, 'workspace-no-counts');
    assertEqual(crashes, [], 'nothing failed to render');
  } finally {
    await hub.stop();
  }
});
