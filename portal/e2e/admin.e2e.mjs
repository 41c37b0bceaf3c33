// The administrator's console against a stand-in Hub that serves the app. A plain user who opens /admin is
// refused. The administrator sees the overview, disables Bob (whose session and sign-in are refused from
// then on), gives Alice the team plan until a date, marks her open order paid and finds all three actions
// in the audit log, whose filter narrows the list as it is typed. Screenshots (light and dark; 1280, 980
// and 390 px wide) go to test-results/admin/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { assert, assertEqual, test, screenshotThemes, tileAccents } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/admin');
fs.mkdirSync(shots, { recursive: true });

const SESSION_KEY = 'vyagent.portal.account';

async function screenshots(page, name) {
  await screenshotThemes(page, shots, name, { height: 900, fullPage: true });
  // The main window's narrowest width as well.
  await page.setViewportSize({ width: 980, height: 900 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.screenshot({ path: `${shots}/${name}-min-light.png`, fullPage: true });
  await page.setViewportSize({ width: 1280, height: 900 });
}

test('a plain user is refused; the administrator disables a user, changes a plan, marks an order paid and finds it all in the audit log', async ({ browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const session = (userId, account) => JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(userId), account });
    const hubCall = async (method, p, token, body) => {
      const res = await fetch(hub.url + '/api/hub' + p, {
        method,
        headers: { ...(token ? { Authorization: 'Bearer ' + token } : {}), ...(body ? { 'Content-Type': 'application/json' } : {}) },
        body: body ? JSON.stringify(body) : undefined,
      });
      return { status: res.status, body: await res.json() };
    };
    const requests = (method, p) => hub.requests.filter((r) => r.method === method && r.path === '/api/hub' + p);

    // The browser's zone decides what a plan's expiry date means: the end of that day, here at UTC+8.
    const b = await browser({ viewport: { width: 1280, height: 900 }, timezoneId: 'Asia/Shanghai' });
    const bobSession = session('u_bob', SEED_USERS.bob.email);
    const bobToken = JSON.parse(bobSession).token;
    await b.context.addInitScript(
      ([key, s]) => {
        if (location.protocol.startsWith('http') && !localStorage.getItem(key)) localStorage.setItem(key, s);
      },
      [SESSION_KEY, bobSession],
    );
    const page = await b.newPage();

    // A plain user gets the refusal and nothing of the console; the Hub refuses the console's calls too.
    await page.goto(hub.url + '/admin/users');
    await page.waitForSelector('text=System administrator permission required');
    assert(!(await page.$('.admin-tabs')), 'no tab strip for a plain user');
    assertEqual(requests('GET', '/admin/users').length, 0, 'no admin call from the refused page');
    assertEqual((await hubCall('GET', '/admin/overview', bobToken)).body.error.code, 'forbidden', 'the Hub refuses a plain user');

    // The administrator's overview.
    await page.evaluate(([key, s]) => localStorage.setItem(key, s), [SESSION_KEY, session('u_admin', SEED_USERS.admin.email)]);
    await page.goto(hub.url + '/admin');
    await page.waitForSelector('[data-page="admin"] [data-tile="users"]');
    assertEqual(await page.textContent('[role="tab"][aria-selected="true"]'), 'Overview', 'the first tab is active');
    const usersTile = await page.textContent('[data-tile="users"]');
    assert(usersTile.includes('3') && usersTile.includes('Disabled: 0'), 'the users tile: ' + usersTile);
    assert((await page.textContent('[data-tile="revenue"]')).includes('¥50.00'), 'the paid revenue');
    // The workspace summary's tiles and accents, the same in both themes.
    const accents = [
      ['users', 'ws-stat-green', 'rgb(22, 163, 74)'],
      ['nodes', 'ws-stat-blue', 'rgb(79, 70, 229)'],
      ['orders', 'ws-stat-violet', 'rgb(124, 58, 237)'],
      ['revenue', 'ws-stat-amber', 'rgb(217, 119, 6)'],
    ];
    assertEqual(await tileAccents(page), { light: accents, dark: accents }, 'the overview tiles');
    await screenshots(page, 'overview');

    // Users: disable Bob after the confirmation; his session and a new sign-in are refused.
    await page.click('[role="tab"] >> text=Users');
    await page.waitForFunction(() => location.pathname === '/admin/users');
    const bobRow = 'tr:has-text("bob@vyagent.test")';
    await page.waitForSelector(bobRow);
    await screenshots(page, 'users');
    await page.click(`${bobRow} button >> text=Disable`);
    await page.waitForSelector('[role="dialog"] >> text=Disable · bob@vyagent.test');
    await page.click('[role="dialog"] .modal-actions button:last-child');
    await page.waitForSelector(`${bobRow} .badge >> text=Disabled`);
    await page.waitForSelector(`${bobRow} button >> text=Enable / restore`);
    assert(!(await page.$('[role="dialog"]')), 'the question closed');
    assertEqual(requests('POST', '/admin/users/u_bob/disable').length, 1, 'one disable request');
    assertEqual((await hubCall('GET', '/me', bobToken)).body.error.code, 'account_disabled', "Bob's session is refused");
    const bobLogin = await hubCall('POST', '/auth/login', null, { email: SEED_USERS.bob.email, password: SEED_USERS.bob.password });
    assertEqual(bobLogin.body.error.code, 'account_disabled', "Bob's sign-in is refused");

    // Alice's account: the team plan until the end of a day.
    await page.click('tr:has-text("alice@vyagent.test") td:first-child');
    await page.waitForFunction(() => location.pathname === '/admin/users/u_alice');
    await page.waitForSelector('.admin-detail-head >> text=Alice · alice@vyagent.test');
    await page.click('button >> text=Edit plan');
    await page.click('[role="dialog"] button[title="Plan"]');
    await page.click('[role="option"] >> text=Team');
    await page.fill('[role="dialog"] input[type="date"]', '2030-06-30');
    await page.click('[role="dialog"] .modal-actions button >> text=Save');
    await page.waitForSelector('.notice >> text=Plan updated');
    const patch = requests('PATCH', '/admin/users/u_alice');
    assertEqual(JSON.parse(patch.at(-1).body), { plan: 'team', planExpiresAt: '2030-06-30T15:59:59.000Z' }, 'the plan request');
    await page.waitForSelector('.admin-kv >> text=Team');
    await screenshots(page, 'user');

    // Orders: mark Alice's open order paid.
    await page.click('[role="tab"] >> text=Orders');
    const openRow = 'tr:has-text("ord_open")';
    await page.waitForSelector(`${openRow} >> text=Awaiting payment`);
    await page.click(`${openRow} button >> text=Mark paid`);
    await page.waitForSelector('[role="dialog"] >> text=Mark this order as paid?');
    await page.click('[role="dialog"] .modal-actions button:last-child');
    await page.waitForSelector(`${openRow} >> text=Mark refunded`);
    assertEqual(JSON.parse(requests('POST', '/admin/orders/ord_open/mark')[0].body), { status: 'paid' }, 'the mark request');
    assert((await page.textContent(openRow)).includes('Paid'), 'the order reads paid');
    await screenshots(page, 'orders');

    // The audit log holds the three actions, newest first, each by the administrator.
    await page.click('[role="tab"] >> text=Audit log');
    await page.waitForSelector('[data-tab="audit"] tbody tr');
    const actions = await page.$$eval('[data-tab="audit"] tbody tr td:nth-child(2)', (tds) => tds.map((td) => td.textContent));
    assertEqual(actions, ['admin_order_marked', 'admin_user_updated', 'admin_user_disabled'], 'the audit actions');
    const actors = await page.$$eval('[data-tab="audit"] tbody tr td:nth-child(3)', (tds) => [...new Set(tds.map((td) => td.textContent))]);
    assertEqual(actors, ['13800000000(管理员)'], 'the actor label');
    assert((await page.textContent('[data-tab="audit"] tbody tr:first-child .admin-detail-cell')).includes('"orderId":"ord_open"'), 'the detail');
    await screenshots(page, 'audit');

    // The action filter narrows the list as it is typed.
    await page.fill('input[placeholder^="Filter by action"]', 'admin_user_disabled');
    await page.waitForFunction(() => document.querySelectorAll('[data-tab="audit"] tbody tr').length === 1);
    assert(hub.requests.some((r) => r.path === '/api/hub/admin/audit' && r.query.includes('action=admin_user_disabled')), 'the filtered request');
    assertEqual(await page.textContent('[data-tab="audit"] .admin-total'), '1 item', 'the filtered total');

    // The registration log answers too (nobody signed up yet).
    await page.click('[role="tab"] >> text=Registration log');
    await page.waitForSelector('[data-tab="register"] >> text=Page 1 / 1 · 0 items');
    assertEqual(b.errors.map(String), [], 'no page errors');
  } finally {
    await hub.stop();
  }
});
