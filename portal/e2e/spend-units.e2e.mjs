// One spend, read on every page that carries it, through the pages a user opens on a stand-in Hub that
// serves the app. Alice's devices spent $0.55 today and $3.85 over the week on the hosted model, which
// charged her wallet ¥3.96 and ¥27.72 for it. The hosted-model card shows the yuan it was charged; Usage shows
// the dollars, and the same figures in yuan once she picks CNY (by keyboard) at the default rate; Settings →
// Usage keeps her choice and its statement books the same yuan. The administrator's overview shows revenue
// in yuan beside the usage cost in dollars, and Alice's account the same yuan spend and balance.
// Screenshots (light and dark, wide and narrow) go to test-results/spend-units/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { assertEqual, test, screenshotThemes } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/spend-units');
fs.mkdirSync(shots, { recursive: true });

const DAY_MS = 86_400_000;
const DAY_CHANGE_MARGIN_MS = 180_000;

/**
 * Waits out a change of calendar day (UTC, as Usage counts, or local, as the hosted-model card counts) due
 * within the next few minutes: the Hub seeds today's calls at its start, and a page that loaded on the next
 * day would rightly show none for today.
 */
async function clearOfDayChange() {
  const now = Date.now();
  const localMidnight = new Date(now);
  localMidnight.setHours(24, 0, 0, 0);
  const next = Math.min(Math.floor(now / DAY_MS + 1) * DAY_MS, localMidnight.getTime());
  if (next - now < DAY_CHANGE_MARGIN_MS) await new Promise((r) => setTimeout(r, next - now + 1000));
}

async function signedIn(browser, hub, who) {
  const b = await browser({ viewport: { width: 1280, height: 900 } });
  const session = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(SEED_USERS[who].id), account: SEED_USERS[who].email });
  await b.context.addInitScript((s) => {
    if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
  }, session);
  return b.newPage();
}

const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent));

test("a day's and a week's spend read the same on the hosted-model card and in Usage, in dollars and in yuan", async ({ browser }) => {
  await clearOfDayChange();
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const page = await signedIn(browser, hub, 'alice');
    await page.goto(hub.url + '/workspace');

    await page.waitForSelector('.ws-vyai-cell[data-kind="month"]');
    const hosted = await texts(page, '.ws-vyai-cell .ws-vyai-value');
    assertEqual(hosted, ['¥20.28', '¥3.96', '¥27.72'], 'the hosted-model card: balance, today and 30 days, in yuan');

    await page.waitForSelector('.ws-usage [data-range="30d"]:not([disabled])');
    assertEqual(await texts(page, '.ws-usage .ws-usage-cost'), ['$0.55', '$3.85'], 'Usage in US dollars');

    // The currency by keyboard: the choice opens, moves to CNY and takes it; the default rate shows.
    await page.focus('.ws-usage-currency .cq-select-trigger');
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.ws-usage-rate');
    assertEqual(await page.inputValue('.ws-usage-rate'), '7.2', 'the default rate');
    assertEqual(await texts(page, '.ws-usage .ws-usage-cost'), ['3.96 CNY', '27.72 CNY'], 'Usage in yuan: the hosted card\'s figures');
    await screenshotThemes(page, shots, 'workspace', { fullPage: true, height: 900 });

    // Settings → Usage: the same choice, and the statement books the same yuan.
    await page.goto(hub.url + '/settings/usage');
    await page.waitForSelector('.account-model-usage tbody tr');
    assertEqual(await texts(page, '.account-stat-value'), ['¥20.28', '¥50.00', '¥2.00', '¥27.72'], 'balance, top-ups, node and model charges');
    assertEqual(await texts(page, '.account-model-usage tbody tr td:nth-child(3)'), Array(7).fill('¥3.96'), "each day's model charge");
    await page.waitForSelector('.usage-stat-cost .usage-stat-value');
    assertEqual(await page.textContent('.usage-stat-cost .usage-stat-value'), '27.72 CNY', "the week's usage cost in the chosen currency");
    await screenshotThemes(page, shots, 'settings-usage', { fullPage: true, height: 900 });
  } finally {
    await hub.stop();
  }
});

test("the administrator reads revenue in yuan beside the devices' cost in dollars, and Alice's spend as she does", async ({ browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const page = await signedIn(browser, hub, 'admin');
    await page.goto(hub.url + '/admin');
    await page.waitForSelector('[data-tile="revenue"]');
    assertEqual(
      [await page.textContent('[data-tile="revenue"] .ws-stat-value'), await page.textContent('[data-tile="revenue"] .ws-stat-sub')],
      ['¥50.00', 'Total cost: $3.85'],
      'the revenue tile: paid orders in yuan, usage cost in dollars',
    );
    assertEqual(await page.textContent('.admin-kv:has-text("Total cost") .admin-kv-val'), '$3.85', 'the platform usage card');
    await screenshotThemes(page, shots, 'admin-overview', { fullPage: true, height: 900 });

    await page.goto(hub.url + '/admin/users/u_alice');
    await page.waitForSelector('.admin-wallet .admin-kv:has-text("Total spend")');
    const kv = (label) => page.textContent(`.admin-wallet .admin-kv:has-text("${label}") .admin-kv-val`);
    assertEqual([await kv('Available balance'), await kv('Total spend')], ['¥20.28', '¥27.72'], "Alice's wallet in yuan");
    assertEqual(await texts(page, '.admin-wallet .cq-table >> nth=0 >> tbody tr td:last-child'), Array(7).fill('¥3.96'), "each day's spend");
    assertEqual(await page.textContent('.admin-kv:has-text("Total cost") .admin-kv-val'), '$3.85', "Alice's usage in dollars");
    await screenshotThemes(page, shots, 'admin-user', { fullPage: true, height: 900 });
  } finally {
    await hub.stop();
  }
});
