// Signing up, out and in against a stand-in Hub that serves the app itself, as the Hub does in a browser:
// registration by SMS code, sign-out through the account menu, sign-in by SMS code with the remembered
// phone, and the workspace page with the device the Hub keeps for the new account. Then the desktop's way
// in: from the welcome page to the sign-in page inside the frame, a Hub address refused, the stand-in Hub's
// address accepted (requests through the local node's Hub proxy). Screenshots of the sign-in and workspace
// pages (light and dark, wide and narrow) go to test-results/cloud/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { assert, assertEqual, test, screenshotThemes } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/cloud');
fs.mkdirSync(shots, { recursive: true });

const PHONE = '13755556666';

/** Sends a code from the form and answers the debug code the stand-in Hub shows in the message. */
async function sendCode(page) {
  await page.click('.code-send');
  const text = await page.waitForSelector('.msg-ok >> text=/debug/');
  const code = /(\d{6})/.exec(await text.textContent())?.[1];
  assert(code, 'the message carries the debug code');
  // The wait counts down from 60 s; a busy machine may read it a second or two later.
  assert(/^Resend in (60|5\d)s$/.test(await page.textContent('.code-send')), 'the resend wait');
  assert(await page.isDisabled('.code-send'), 'no second send during the wait');
  return code;
}

const screenshots = (page, name) => screenshotThemes(page, shots, name);

test('register, sign out, sign in by code and see the device; the desktop signs in through its Hub address field', async ({ baseUrl, node, browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const b = await browser({ viewport: { width: 1280, height: 820 } });
    const page = await b.newPage();
    await page.goto(hub.url + '/');
    await page.waitForSelector('[data-page="login"]');
    await screenshots(page, 'login');

    // Sign up with a phone number.
    await page.click('.login-tab >> text=Sign up');
    await page.click('.login-method >> text=Phone');
    await page.fill('input[name="phone"]', PHONE);
    const registerCode = await sendCode(page);
    const sent = hub.requests.find((r) => r.path === '/api/hub/auth/sms/send');
    const body = JSON.parse(sent.body);
    assertEqual([body.phone, body.purpose, typeof body.clientId], [PHONE, 'register', 'string'], 'the code request');
    await page.fill('input[name="code"]', registerCode);
    await page.fill('input[name="password"]', 'secret-1');
    await page.fill('input[name="nickname"]', 'Tester');
    await page.click('.login-submit');
    await page.waitForFunction(() => location.pathname === '/workspace');
    // A browser account without devices is led to install the desktop app.
    await page.waitForSelector('[data-testid="install-guide"]');
    const user = hub.store.users.find((u) => u.phone === PHONE);
    assertEqual(user?.nickname, 'Tester', 'the Hub keeps the new account');

    // Sign out through the account menu: the sign-in page takes over.
    await page.click('.account-trigger');
    await page.click('[role="menuitem"] >> text=Sign out');
    await page.waitForSelector('[data-page="login"]');

    // The Hub enrols a device for the account meanwhile.
    const now = new Date().toISOString();
    hub.addNode({
      account: PHONE,
      nodeId: 'n_tester',
      label: 'Lab PC',
      projects: [{ id: 'p_site', name: 'Website' }],
      sessions: [
        { sessionId: 's_fix', projectId: 'p_site', name: 'Fix the sign-in page', status: 'running', lastStartedAt: now, lastCompletedAt: null, lastUserMessage: 'fix it' },
        { sessionId: 's_docs', projectId: 'p_site', name: 'Write the docs', status: 'completed', lastStartedAt: null, lastCompletedAt: now, lastUserMessage: 'docs' },
      ],
    });

    // Sign in by SMS code: the phone is remembered from the sign-up.
    await page.click('.login-method >> text=SMS code');
    assertEqual(await page.inputValue('input[name="phone"]'), PHONE, 'the remembered phone');
    const loginCode = await sendCode(page);
    await page.fill('input[name="code"]', loginCode);
    await page.click('.login-submit');
    await page.waitForSelector('[data-page="workspace"] .ws-summary');
    assertEqual(await page.evaluate(() => location.pathname), '/workspace', 'lands on the workspace page');
    assertEqual(await page.textContent('[data-tile="online"] .ws-stat-value'), '1/1', 'one device online');
    assertEqual(await page.textContent('[data-tile="running"] .ws-stat-value'), '1', 'one chat running');

    // The chats view is the default; the devices tab shows the device's card.
    assertEqual(await page.getAttribute('#ws-tab-tasks', 'aria-selected'), 'true', 'the chats tab');
    await page.click('#ws-tab-nodes');
    const card = await page.waitForSelector('#ws-panel-nodes .ws-card >> text=Lab PC');
    assert(card, 'the device card');
    assertEqual(await page.evaluate(() => localStorage.getItem('vyagent.portal.wsTab')), 'nodes', 'the remembered tab');
    await screenshots(page, 'workspace');

    // The card opens the device's page, under the encoded device path.
    await page.click('#ws-panel-nodes .ws-card');
    await page.waitForFunction(() => location.pathname.startsWith('/fleets/'));
    const route = await page.evaluate(() => location.pathname);
    assert(/^\/fleets\/[^/]+\/nodes\/n_tester$/.test(route), `device route ${route}`);

    // The desktop: the welcome page's cloud choice opens the sign-in page inside the frame. Its local node
    // passes Hub requests on to this Hub alone.
    await node.request('POST', '/__standin/config', { body: { hubUrl: hub.url } });
    const desk = await b.newPage();
    await desk.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
    await desk.goto(baseUrl + '/welcome');
    await desk.click('.landing-choice >> text=Sign in to the cloud');
    await desk.waitForSelector('.layout .topbar + .main [data-page="login"]');
    assert(await desk.isVisible('.login-back'), 'a way back to the local console');
    await desk.fill('input[name="hubUrl"]', 'hub.example.com');
    await desk.fill('input[name="email"]', SEED_USERS.alice.email);
    await desk.fill('input[name="password"]', SEED_USERS.alice.password);
    await desk.click('.login-submit');
    await desk.waitForSelector('.msg-err >> text=http://');
    assert(!hub.requests.some((r) => r.path === '/api/hub/auth/login' && r.body?.includes('alice')), 'nothing sent for a refused address');
    await desk.screenshot({ path: path.join(shots, 'login-desktop-frame.png') });
    await desk.fill('input[name="hubUrl"]', hub.url + '/');
    // The Hub's refusal of a wrong password is shown in the page's language, not in the Hub's words.
    await desk.fill('input[name="password"]', 'not-the-password');
    await desk.click('.login-submit');
    await desk.waitForSelector('.msg-err >> text=Incorrect account or password');
    await desk.fill('input[name="password"]', SEED_USERS.alice.password);
    await desk.click('.login-submit');
    await desk.waitForSelector('[data-page="workspace"] .ws-summary');
    const session = await desk.evaluate(() => JSON.parse(localStorage.getItem('vyagent.portal.account')));
    assertEqual([session.baseUrl, session.account], [hub.url, SEED_USERS.alice.email], 'the session is kept for the chosen Hub');
    assert(hub.requests.some((r) => r.path === '/api/hub/auth/login'), 'the sign-in reached the chosen Hub');
    const proxied = (await node.request('GET', '/__standin/requests')).body.data;
    assert(proxied.some((r) => r.path.startsWith('/hub-proxy/') && r.path.endsWith('/api/hub/auth/login')), 'through the local node');
  } finally {
    await hub.stop();
  }
  // A loaded machine can take seconds per page load; the cap only bounds how long a real failure takes.
});
