// Topping up 30 yuan through "/topup?amount=30", as the console's shortfall link opens it: in a browser
// against a stand-in Hub that serves the app, and in the desktop, whose routes live in the address's
// fragment (the app loaded from files, with the desktop globals and the local node's Hub proxy). The
// address moves to the settings page's API tab, the dialog starts at 30, the order's QR code shows, the
// order is marked paid at the Hub, the dialog's polling sees it and the page shows the new balance and the
// top-up in its history. Then the local console's own way in: a turn refused for want of balance, its
// balance dialog's top-up opening the same dialog over the console with the shortfall rounded up.
// Screenshots (light and dark, wide, 980 px and narrow) go to test-results/topup/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startStandinHub } from '../../testing/standin-hub/index.js';
import { assert, assertEqual, test, screenshotThemes } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/topup');
fs.mkdirSync(shots, { recursive: true });

const ALICE = 'u_alice';
// Alice's seeded top-up of 50 yuan is her wallet's only credit; her devices and hosted-model calls have
// spent all but 20.28 of it.
const SEEDED_BALANCE = '¥20.28';
const PAID_BALANCE = '¥50.28';

/** A browser page signed in to the Hub as Alice. */
async function aliceSignedIn(browser, hub) {
  const b = await browser({ viewport: { width: 1280, height: 820 } });
  const session = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(ALICE), account: 'alice@vyagent.test' });
  await b.context.addInitScript((s) => {
    if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
  }, session);
  return b.newPage();
}

async function minimumWidthShot(page, name) {
  await page.setViewportSize({ width: 980, height: 820 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.screenshot({ path: path.join(shots, `${name}-min-light.png`) });
  await page.setViewportSize({ width: 1280, height: 820 });
}

/**
 * From the opened dialog to the paid order: the amount asked for, the QR code of a WeChat order for 30,
 * the order marked paid at the Hub, and the page's figures after the dialog's polling saw it.
 */
async function payThirty(page, hub, name) {
  await page.waitForSelector('.modal-topup .topup-pay:not([disabled])');
  assertEqual(await page.inputValue('.modal-topup input[type="number"]'), '30', 'the dialog starts at the asked amount');
  assertEqual(await page.textContent('.modal-topup .topup-pay'), 'Pay ¥30.00', 'the pay button names the amount');
  assertEqual(
    await page.$$eval('.modal-topup [role="radio"]', (rs) => rs.map((r) => r.querySelector('.topup-option-text').textContent + ':' + r.getAttribute('aria-checked'))),
    ['WeChat Pay:true', 'Alipay:false'],
    'the options of the configured channels, the first one chosen',
  );
  assertEqual(await page.textContent('[data-page="api"] .api-stat-value'), SEEDED_BALANCE, 'the balance before');
  await screenshotThemes(page, shots, name + '-form');
  await minimumWidthShot(page, name + '-form');

  await page.click('.modal-topup .topup-pay');
  await page.waitForSelector('.modal-topup img[alt="QR"]');
  const orderId = (await page.textContent('.modal-topup .topup-order-id')).trim();
  const order = hub.store.orders.find((o) => o.id === orderId);
  assertEqual([order?.amount, order?.provider, order?.channel, order?.status], [3000, 'wechat', 'wechat', 'created'], 'the order at the Hub');
  assertEqual(await page.textContent('.modal-topup .topup-due'), '¥30.00', 'the amount due');
  assertEqual(await page.textContent('.modal-topup .topup-scan'), 'Scan the QR code above with WeChat to pay', 'the scan hint');
  const qr = await page.$eval('.modal-topup img[alt="QR"]', (img) => [img.naturalWidth, img.src.slice(0, 22)]);
  assertEqual(qr, [220, 'data:image/png;base64,'], 'a 220 px PNG QR code');
  await screenshotThemes(page, shots, name + '-qr');

  // The Hub hears of the payment; the dialog's next poll (every 3 s) sees it, closes and the page reloads.
  const res = await fetch(hub.url + '/__control/order-paid', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ orderId }) });
  assertEqual((await res.json()).data, { found: true }, 'the order marked paid');
  await page.waitForSelector('.modal-topup', { state: 'detached' });
  await page.waitForFunction((b) => document.querySelector('[data-page="api"] .api-stat-value')?.textContent === b, PAID_BALANCE);
  assert(hub.requests.some((r) => r.path === `/api/hub/orders/${orderId}/sync`), 'the dialog polled the order');
  const row = await page.$$eval(`[data-recharge="${orderId}"] td`, (cs) => cs.slice(1).map((c) => c.textContent));
  assertEqual(row, ['¥30.00', SEEDED_BALANCE, PAID_BALANCE, 'WeChat Pay', '—'], 'the top-up in the history');
  await screenshotThemes(page, shots, name + '-paid', { fullPage: true });
}

test('a browser tops up 30 through /topup?amount=30 and sees the balance change', async ({ browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const page = await aliceSignedIn(browser, hub);
    await page.goto(hub.url + '/topup?amount=30');
    await page.waitForSelector('[data-page="api"] .api-hero');
    await page.waitForSelector('.modal-topup');
    assertEqual(await page.evaluate(() => location.pathname + location.search), '/settings/api', 'the address of the API tab');
    await payThirty(page, hub, 'browser');
    // The address already names the settings page's API tab: a reload shows that page.
    await page.reload();
    await page.waitForFunction(() => location.pathname === '/settings/api' && !document.querySelector('.modal-topup'));

    // The workspace's card shows the same wallet; its balance opens the top-ups, its top-up the dialog.
    await page.goto(hub.url + '/workspace');
    await page.waitForSelector('.ws-vyai .ws-vyai-cell[data-kind="balance"]');
    assertEqual(await page.textContent('.ws-vyai-cell[data-kind="balance"] .ws-vyai-value'), PAID_BALANCE, 'the card\'s balance');
    await screenshotThemes(page, shots, 'workspace-card');
    await page.click('.ws-vyai-cell[data-kind="balance"]');
    await page.waitForSelector('.modal-vyai-detail .vyai-recharge');
    assertEqual(await page.$$eval('.modal-vyai-detail .vyai-recharge .vyai-money', (ms) => ms.map((m) => m.textContent)), ['¥50.00', '¥30.00'], 'the top-ups in the balance details');
    await screenshotThemes(page, shots, 'balance-detail');
    await page.click('.modal-vyai-detail .modal-actions button');
    await page.waitForSelector('.modal-vyai-detail', { state: 'detached' });
    await page.click('.ws-vyai-head .btn-success');
    await page.waitForSelector('.modal-topup .topup-pay:not([disabled])');
    assertEqual(await page.inputValue('.modal-topup input[type="number"]'), '50', 'the card\'s top-up starts at 50');
    await page.click('.modal-topup .btn-ghost');
    await page.waitForSelector('.modal-topup', { state: 'detached' });
  } finally {
    await hub.stop();
  }
});

test('the desktop tops up 30 through its hash route #/topup?amount=30', async ({ node, browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    await node.request('POST', '/__standin/config', { body: { hubUrl: hub.url } });
    // Loaded from files the app keeps its routes in the fragment, as under the desktop's own scheme. That
    // scheme's origin is one the local node accepts; a file page's is not, so this browser alone leaves
    // cross-origin checks off and may load module scripts from files (the other switches are the harness's).
    const b = await browser({
      viewport: { width: 1280, height: 820 },
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--allow-file-access-from-files', '--disable-web-security'],
    });
    const globals = { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey };
    const session = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(ALICE), account: 'alice@vyagent.test' });
    await b.context.addInitScript(
      ([g, s]) => {
        Object.assign(window, g);
        if (location.protocol === 'file:' && !sessionStorage.getItem('seeded')) {
          sessionStorage.setItem('seeded', '1');
          localStorage.setItem('vyagent.portal.account', s);
        }
      },
      [globals, session],
    );
    const page = await b.newPage();
    await page.goto(pathToFileURL(path.join(dist, 'index.html')).href + '#/topup?amount=30');
    await page.waitForSelector('[data-page="api"] .api-hero');
    await page.waitForSelector('.modal-topup');
    assertEqual(await page.evaluate(() => [location.protocol, location.hash]), ['file:', '#/settings/api'], 'the hash route of the API tab');
    await payThirty(page, hub, 'desktop');
    const proxied = (await node.request('GET', '/__standin/requests')).body.data;
    assert(proxied.some((r) => r.path.startsWith('/hub-proxy/') && r.path.endsWith('/api/hub/api-service/topup')), 'the order went through the local node');
  } finally {
    await hub.stop();
  }
});

test('the local console\'s balance dialog opens the top-up over the console and closes with it once paid', async ({ baseUrl, node, browser }) => {
  const hub = await startStandinHub();
  const wallet = () => hub.store.users.find((u) => u.id === ALICE)?.walletCents;
  const seeded = wallet();
  try {
    // The local node passes the console's Hub requests on to this Hub alone.
    await node.request('POST', '/__standin/config', { body: { hubUrl: hub.url } });
    const created = await node.request('POST', '/api/v1/sessions', { body: { mode: 'auto' }, headers: { 'X-Project-Id': 'desktop' } });
    const sessionId = created.body.data.sessionId;
    const b = await browser({ viewport: { width: 1280, height: 820 } });
    const globals = { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey };
    const session = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(ALICE), account: 'alice@vyagent.test' });
    await b.context.addInitScript(
      ([g, s]) => {
        Object.assign(window, g);
        if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
      },
      [globals, session],
    );
    const page = await b.newPage();
    await page.goto(`${baseUrl}/local/sessions/p/desktop/s/${encodeURIComponent(sessionId)}`);
    await page.waitForSelector('[data-page="localConsole"] [data-testid="chat-view"]');
    await page.waitForSelector('.cq-loading-veil', { state: 'detached' });

    // The stand-in node refuses this turn for want of balance (about 3.5 yuan needed).
    await page.fill('.cq-rich-input', 'try [balance]');
    await page.click('[data-action="send"]');
    await page.click('.cq-row[data-code="error"] .cq-notice-actions button:has-text("View balance")');
    await page.waitForSelector('[data-testid="llm-balance"] [data-testid="balance-available"]');
    await page.click('[data-testid="llm-balance"] .cq-balance-actions .cq-primary');
    await page.waitForSelector('.modal-topup .topup-pay:not([disabled])');
    assertEqual(await page.inputValue('.modal-topup input[type="number"]'), '4', 'the need rounded up to whole yuan');
    assert(await page.isVisible('[data-page="localConsole"] [data-testid="chat-view"]'), 'the console stays under the dialog');
    await page.screenshot({ path: path.join(shots, 'console-topup.png') });

    await page.click('.modal-topup .topup-pay');
    await page.waitForSelector('.modal-topup img[alt="QR"]');
    const orderId = (await page.textContent('.modal-topup .topup-order-id')).trim();
    hub.markOrderPaid(orderId);
    await page.waitForSelector('.modal-topup', { state: 'detached' });
    await page.waitForSelector('[data-testid="llm-balance"]', { state: 'detached' });
    assertEqual(wallet() - seeded, 400, 'the wallet credited at the Hub');
  } finally {
    await hub.stop();
  }
});

test('a top-up cancelled before the Hub answers the order leaves the page where it was', async ({ browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    // The Hub answers orders with a payment page to go to, and slowly.
    hub.configure({ paymentRedirect: hub.url + '/pay/elsewhere' });
    const page = await aliceSignedIn(browser, hub);
    await page.goto(hub.url + '/topup?amount=30');
    await page.waitForSelector('.modal-topup .topup-pay:not([disabled])');
    const ordersBefore = hub.store.orders.length;
    hub.setDelay(1_500);
    await page.click('.modal-topup .topup-pay');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.modal-topup', { state: 'detached' });
    // The order's answer arrives after the cancel: it is dropped.
    const deadline = Date.now() + 10_000;
    while (hub.store.orders.length === ordersBefore && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert(hub.store.orders.length > ordersBefore, 'the Hub took the order');
    hub.setDelay(0);
    await page.waitForTimeout(2_000);
    assertEqual(new URL(page.url()).pathname, '/settings/api', 'still on the page');
    assertEqual(await page.$('.modal-topup'), null, 'the dialog stays closed');
    assert(await page.$('[data-page="api"] .api-hero'), 'the page is still shown');
  } finally {
    await hub.stop();
  }
});
