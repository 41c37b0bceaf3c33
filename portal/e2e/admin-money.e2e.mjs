// The administrator's money pages against a stand-in Hub that serves the app and keeps wallets and a ledger.
// A second administrator who loses the role while the finance tab is open has the export refused with its
// message. The administrator tops up Bob's wallet from his account view, refunds part of it from the finance
// tab, and finds both in the report and in the exported CSV, with the right totals; the file is fetched with
// the token in the header, never in the address. The pricing tab saves a warning text as whole days and
// refuses a negative price; the site tab adds a platform's QR code from a PNG, refuses a GIF and hides a
// code. Screenshots (light and dark; 1280, 980 and 390 px wide) go to test-results/admin-money/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { assert, assertEqual, test, screenshotThemes, within } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/admin-money');
fs.mkdirSync(shots, { recursive: true });

const SESSION_KEY = 'vyagent.portal.account';
// A QR-like 84 px grey-scale PNG (three finder squares over a fixed pattern), 261 bytes.
const QR_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAFQAAABUCAAAAAA5AE8dAAAAzElEQVR42u2YSw6AIAxEuf+lMXFlkPkgruiw0mgfxEI7Y2ti9Mlou6MAFAU+AbNrOmGgffzGzmQoLlDxcLKnrbhAYaLYJIFyqLPJx6KxVaUOh6repRL0qZMWgKqmhxJCD0hxKEvOijCjKy4GRQJCNT5aTIpClfBiGx5mvDiUBTpCDRai4lAlaJ3EwQUE2h0BzARcoL5Ac8TGsuo7GMqMBDNm1GgE2h0jyw7H6z5Q70Vhev0/DIEyyK+JOgzKDIQyuFL1FYQ6wtaBB3rfX1N/FYaZv0JKAAAAAElFTkSuQmCC',
  'base64',
);
const QR_DATA_URL = 'data:image/png;base64,' + QR_PNG.toString('base64');

async function screenshots(page, name) {
  await screenshotThemes(page, shots, name, { height: 900, fullPage: true });
  // The main window's narrowest width as well.
  await page.setViewportSize({ width: 980, height: 900 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.screenshot({ path: `${shots}/${name}-min-light.png`, fullPage: true });
  await page.setViewportSize({ width: 1280, height: 900 });
}

test('top up a wallet, refund part of it, find both in the report and the exported CSV; a plain user may not export', async ({ browser, until }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const adminToken = hub.tokenFor('u_admin');
    const hubCall = async (method, p, token, body) => {
      const res = await fetch(hub.url + '/api/hub' + p, {
        method,
        headers: { Authorization: 'Bearer ' + token, ...(body ? { 'Content-Type': 'application/json' } : {}) },
        body: body ? JSON.stringify(body) : undefined,
      });
      return { status: res.status, body: await res.json() };
    };
    const requests = (method, p) => hub.requests.filter((r) => r.method === method && r.path === '/api/hub' + p);
    const signInAs = async (page, userId, account, token = hub.tokenFor(userId)) => {
      await page.evaluate(([key, s]) => localStorage.setItem(key, s), [SESSION_KEY, JSON.stringify({ baseUrl: hub.url, token, account })]);
      return token;
    };

    const b = await browser({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
    const page = await b.newPage();
    await page.goto(hub.url + '/');

    // Alice is an administrator while the finance tab opens, and loses the role before she exports: the Hub
    // refuses the file and the tab says so with the status, without signing her out.
    assertEqual((await hubCall('PATCH', '/admin/users/u_alice/role', adminToken, { role: 'admin' })).status, 200, 'Alice made admin');
    const aliceToken = await signInAs(page, 'u_alice', SEED_USERS.alice.email);
    await page.goto(hub.url + '/admin/reports');
    await page.waitForSelector('.admin-metrics');
    assertEqual((await hubCall('PATCH', '/admin/users/u_alice/role', adminToken, { role: 'user' })).status, 200, 'Alice made a plain user');
    let downloaded = false;
    page.on('download', () => (downloaded = true));
    await page.click('button:has-text("Export CSV")');
    await page.waitForSelector('.admin-reports .banner.error >> text=导出失败 (403)');
    const refused = requests('GET', '/admin/reports/billing/export').at(-1);
    assertEqual(refused.authorization, 'Bearer ' + aliceToken, 'the refused export carried her token in the header');
    assert(!downloaded, 'nothing was saved');
    assert(await page.$('.admin-tabs'), 'still on the console, not signed out');

    // The administrator tops up Bob's wallet from his account view.
    await signInAs(page, 'u_admin', SEED_USERS.admin.email, adminToken);
    await page.goto(hub.url + '/admin/users/u_bob');
    const balance = '.admin-wallet .admin-kv:has-text("Available balance") .admin-kv-val';
    await page.waitForSelector(`${balance} >> text=¥0.00`);
    await page.click('.admin-wallet button:has-text("Top up for user")');
    const dialog = page.locator('[role="dialog"]');
    const confirm = dialog.locator('button:has-text("Confirm top-up")');
    await dialog.getByLabel('Amount (CNY)').fill('0');
    assert(await confirm.isDisabled(), 'no top-up of 0');
    await dialog.getByLabel('Amount (CNY)').fill('30');
    await dialog.getByLabel(/Reason/).fill('  compensation for the outage ');
    await confirm.click();
    await page.waitForSelector(`${balance} >> text=¥30.00`);
    assert(!(await page.$('[role="dialog"]')), 'the dialog closed');
    assertEqual(JSON.parse(requests('POST', '/admin/users/u_bob/wallet').at(-1).body), { deltaYuan: 30, note: 'compensation for the outage' }, 'the top-up request');
    const record = await page.textContent('.admin-wallet .card:has-text("Top-up records") tbody tr');
    assert(record.includes('Admin top-up') && record.includes('¥30.00') && record.includes('管理员') && record.includes('compensation for the outage'), 'the top-up record: ' + record);
    await screenshots(page, 'wallet');

    // The refund form on the finance tab refunds part of it.
    await page.click('.admin-tabs button:has-text("Finance")');
    await page.waitForSelector('.admin-metrics');
    const refund = page.locator('.admin-refund');
    const refundButton = refund.locator('button:has-text("Refund")');
    await refund.getByLabel('User ID').fill('u_bob');
    await refund.getByLabel('Amount (CNY)').fill('12.5');
    assert(await refundButton.isDisabled(), 'no refund without a reason');
    await refund.getByLabel('Reason (required)').fill('partial refund');
    await refund.getByLabel('Amount (CNY)').fill('-1');
    assert(await refundButton.isDisabled(), 'no refund of a negative amount');
    await refund.getByLabel('Amount (CNY)').fill('12.5');
    await refundButton.click();
    await page.waitForSelector('.admin-refund .banner.info >> text=Refund processed ¥12.50 · Balance ¥17.50');
    assertEqual(JSON.parse(requests('POST', '/admin/users/u_bob/refund').at(-1).body), { amountYuan: 12.5, reason: 'partial refund' }, 'the refund request');
    assertEqual(await refund.getByLabel('User ID').inputValue(), 'u_bob', 'the user id stays');
    assertEqual(await refund.getByLabel('Amount (CNY)').inputValue(), '', 'the amount is cleared');

    // The report, loaded again, counts both; the admin top-up links to Bob's account.
    await page.click('.admin-reports button:has-text("Refresh")');
    const tile = (label) => `.admin-metric:has(.admin-metric-label[title="${label}"]) .admin-metric-value`;
    await page.waitForSelector(`${tile('Refunds')}.is-neg >> text=¥12.50`);
    assertEqual(await page.textContent(tile('Admin top-ups')), '¥30.00', 'the admin top-up tile');
    assertEqual(await page.textContent(tile('User top-ups')), '¥50.00', "the seeded top-up of Alice's");
    assertEqual(await page.textContent(tile('Net inflow')), '¥67.50', 'net: 50 + 30 − 12.50');
    const topupRow = await page.textContent('.admin-report-h:has-text("Admin top-up details") + * tbody tr');
    assert(topupRow.includes('管理员') && topupRow.includes('Bob') && topupRow.includes('compensation for the outage'), 'the admin top-up row: ' + topupRow);
    await screenshots(page, 'reports');

    // The export: the token in the header, the file named after the range, both movements and the totals in it.
    const from = await page.inputValue('[data-range="from"]');
    const to = await page.inputValue('[data-range="to"]');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('button:has-text("Export CSV")')]);
    assertEqual(download.suggestedFilename(), `billing-${from}-${to}.csv`, 'the file name');
    const csv = fs.readFileSync(await within(download.path(), 'the download saved'), 'utf8').trim().split('\n');
    const exported = requests('GET', '/admin/reports/billing/export').at(-1);
    assertEqual(exported.query, `?from=${from}&to=${to}`, 'only the range in the address');
    assertEqual(exported.authorization, 'Bearer ' + adminToken, 'the token in the header');
    const wallet = csv.filter((l) => l.startsWith('wallet,') && l.includes(',u_bob,'));
    assertEqual(wallet.map((l) => l.split(',').slice(5, 8).concat(l.split(',').at(-1))), [
      ['admin', '3000', '3000', 'compensation for the outage'],
      ['refund', '-1250', '1750', 'partial refund'],
    ], 'the top-up and the refund in the file');
    const totals = Object.fromEntries(csv.filter((l) => l.startsWith('total,')).map((l) => [l.split(',')[1], Number(l.split(',')[6])]));
    assertEqual([totals.adminTopupCents, totals.refundCents, totals.topupCents, totals.netCents], [3000, 1250, 5000, 6750], 'the totals in the file');

    // Emptying the start date loads and exports without it.
    await page.fill('[data-range="from"]', '');
    await until('a report without a start', () => requests('GET', '/admin/reports/billing').at(-1)?.query === `?to=${to}`);
    const [open] = await Promise.all([page.waitForEvent('download'), page.click('button:has-text("Export CSV")')]);
    assertEqual(open.suggestedFilename(), `billing--${to}.csv`, 'the file name without a start');

    // Pricing: the warning text is saved as whole days above 0 in the typed order; a negative price is refused here.
    await page.click('.admin-tabs button:has-text("Node billing")');
    const price = page.getByLabel('Daily price');
    await price.waitFor();
    await price.fill('-5');
    assert(await page.isDisabled('button:has-text("Save config")'), 'no save with a negative price');
    await price.fill('50');
    await page.getByLabel('Balance warnings (days)').fill('15，7 3,,0,-2,2.5,7');
    await page.click('button:has-text("Save config")');
    await page.waitForSelector('.banner.info >> text=Billing config saved');
    await page.waitForSelector('text=Using custom pricing');
    assertEqual(JSON.parse(requests('PUT', '/admin/node-billing').at(-1).body), { dailyPriceCents: 50, freeNodes: 1, warnDays: [15, 7, 3, 7] }, 'the saved pricing');
    assertEqual(await page.getByLabel('Balance warnings (days)').inputValue(), '15,7,3,7', 'the warning text as saved');
    await screenshots(page, 'pricing');

    // Site: the seeded code gets a new image through its thumbnail; a GIF is refused before any request; a
    // Douyin code is added from a PNG, shown, then hidden.
    await page.click('.admin-tabs button:has-text("Site settings")');
    await page.waitForSelector('.site-qr-row[data-qr="qr_wechat"]');
    await page.setInputFiles('.site-qr-row[data-qr="qr_wechat"] input[type=file]', { name: 'group.png', mimeType: 'image/png', buffer: QR_PNG });
    await page.waitForSelector('.banner.info >> text=Saved. The site will pick it up within a few minutes');
    assertEqual(JSON.parse(requests('PUT', '/admin/community/qrs/qr_wechat').at(-1).body), { dataUrl: QR_DATA_URL }, 'only the new image is sent');
    await page.waitForFunction((src) => document.querySelector('.site-qr-row[data-qr="qr_wechat"] img')?.getAttribute('src') === src, QR_DATA_URL);
    await page.click('.site-qr-preset:has-text("抖音")');
    const add = page.locator('[role="dialog"]');
    await add.locator('input[type=file]').setInputFiles({ name: 'qr.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
    await add.locator('.banner.error >> text=Only PNG / JPEG / WebP images are supported').waitFor();
    await add.locator('input[type=file]').setInputFiles({ name: 'qr.png', mimeType: 'image/png', buffer: QR_PNG });
    await add.locator('.site-qr-preview').waitFor();
    await add.locator('button:has-text("Add")').click();
    await page.waitForSelector('.site-qr-row[data-qr="douyin"]');
    const created = JSON.parse(requests('POST', '/admin/community/qrs').at(-1).body);
    assertEqual([created.id, created.name, created.online, created.dataUrl], ['douyin', '抖音', true, QR_DATA_URL], 'the new code');
    await page.click('.site-qr-row[data-qr="douyin"] input[type=checkbox]');
    await page.waitForSelector('.site-qr-row.is-offline[data-qr="douyin"] >> text=Hidden');
    assertEqual(hub.store.communityQrs.find((q) => q.id === 'douyin').online, false, 'hidden at the Hub');
    await screenshots(page, 'site');
  } finally {
    await hub.stop();
  }
});
