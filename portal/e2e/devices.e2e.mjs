// The devices tab against a stand-in Hub that serves the app: Alice creates a group, gets an enrollment
// code for it and copies the link command; the stand-in node runs that command (it enrols at the Hub with
// the code and links to the Hub's device gateway) and shows in the group, online; she
// shares it with Bob from the device page, Bob sees it among his shared devices and leaves it, and Alice
// reads the device's activity. And in the desktop: signing in makes this computer one of Alice's devices,
// tagged "This device" until its node is reset. Screenshots (light and dark, wide and narrow) go to
// test-results/devices/.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { assert, assertEqual, openDesktopPage, test, screenshotThemes, watchFor } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/devices');
fs.mkdirSync(shots, { recursive: true });

const GROUP = 'Render farm';
// A node enrolled by code names itself after its host.
const DEVICE = os.hostname();

const screenshots = (page, name) => screenshotThemes(page, shots, name);

async function signedIn(browser, hub, who) {
  const b = await browser({ viewport: { width: 1280, height: 820 } });
  const session = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(SEED_USERS[who].id), account: SEED_USERS[who].email });
  await b.context.addInitScript((s) => {
    if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
  }, session);
  const page = await b.newPage();
  await page.goto(hub.url + '/workspace');
  await page.click('#ws-tab-nodes');
  return { b, page };
}

test('create a group, enrol a device by code, share it, the recipient leaves, read the activity', async ({ browser, node, until }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const { b, page } = await signedIn(browser, hub, 'alice');
    await b.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: hub.url });
    const panel = '#ws-panel-nodes';
    await page.waitForSelector(`${panel} .ws-card`);

    // A new group: its empty box until a device joins.
    await page.click(`${panel} .dv-toolbar button:has-text("New group")`);
    await page.fill('input[name="group-name"]', '  ' + GROUP + ' ');
    await page.click('.cq-modal button:has-text("Create")');
    const section = `${panel} section[aria-label="${GROUP}"]`;
    await page.waitForSelector(`${section} .dv-empty-box`);
    const created = hub.requests.find((r) => r.method === 'POST' && r.path === '/api/hub/fleets');
    assertEqual(JSON.parse(created.body), { name: GROUP }, 'the trimmed group name');

    // An enrollment code for it, and the command that carries it.
    await page.click(`${panel} .dv-toolbar button:has-text("New enrollment code")`);
    await page.waitForSelector('[data-testid="enroll-select-view"]');
    await page.click('.dv-enroll [aria-haspopup="listbox"]');
    await page.click(`[role="option"]:has-text("${GROUP}")`);
    await page.click('.dv-enroll button:has-text("New enrollment code")');
    await page.waitForSelector('[data-testid="enroll-code-view"]');
    const code = await page.textContent('.dv-enroll-code .dv-mono');
    assert(/^[A-Za-z0-9_-]+$/.test(code), 'a code of letters and digits');
    const hot = `vyagent link --hub ${hub.url} --code ${code}`;
    assertEqual(await page.textContent('[data-cmd="hot"] pre'), hot, 'the hot-attach command');
    const docker = (await page.textContent('[data-cmd="docker"] pre')).split('\n');
    assertEqual([docker.length, docker[0].endsWith(' \\'), docker[1].endsWith(' \\')], [3, true, true], 'the docker command in three lines');
    const copied = await watchFor(page, '[data-cmd="hot"] .copy-text.is-done');
    await page.click('[data-cmd="hot"] .copy-text');
    await copied.seen();
    assertEqual(await page.evaluate(() => navigator.clipboard.readText()), hot, 'the copied command');
    await page.waitForSelector('[data-cmd="hot"] .copy-text:not(.is-done)');
    await screenshots(page, 'enroll-code');
    await page.click('.dv-enroll button:has-text("Close")');

    // The node runs the copied command: what `vyagent link --hub <url> --code <code>` asks of it.
    const [, hubArg, codeArg] = /--hub (\S+) --code (\S+)$/.exec(hot);
    const enrolled = await node.request('POST', '/api/v1/fleet/enroll', { body: { hubUrl: hubArg, code: codeArg } });
    assertEqual(enrolled.status, 200, 'the node enrols: ' + JSON.stringify(enrolled.body));
    const { nodeId } = enrolled.body.data;
    const fleets = await (await fetch(hub.url + '/api/hub/fleets', { headers: { Authorization: 'Bearer ' + hub.tokenFor(SEED_USERS.alice.id) } })).json();
    const fleetId = fleets.data.find((f) => f.name === GROUP).id;
    assert(hub.requests.some((r) => r.method === 'POST' && r.path === '/api/hub/enroll'), 'the node asked the Hub itself');
    // Online once its gateway link is up; the tab shows it after a reload.
    await until('the node linked to the Hub', async () => (await node.request('GET', '/__standin/jobs')).body.data.connected);
    await page.reload();
    await page.waitForSelector(`${section} .ws-card:not(.off):has-text("${DEVICE}")`);
    await screenshots(page, 'devices-tab');

    // Share it with Bob from the device page.
    await page.click(`${section} .ws-card:has-text("${DEVICE}") button:has-text("Open")`);
    await page.waitForFunction((p) => location.pathname === p, `/fleets/${fleetId}/nodes/${nodeId}`);
    await page.click('[data-action="share"]');
    const expiry = await page.inputValue('input[name="share-expiry"]');
    assert(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/.test(expiry), 'a default expiry to the minute: ' + expiry);
    await page.fill('input[name="share-account"]', SEED_USERS.bob.email);
    await page.click('.dv-share button:has-text("Grant")');
    await page.waitForSelector('.dv-grant-row[data-status="active"]');
    assertEqual(await page.inputValue('input[name="share-account"]'), '', 'the account field empties after a grant');
    const grant = JSON.parse(hub.requests.find((r) => r.method === 'POST' && r.path.endsWith('/grants')).body);
    assert(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:00\.000Z$/.test(grant.expiresAt) && grant.allowModelSpend === true, 'the grant as sent: ' + JSON.stringify(grant));
    await screenshots(page, 'share-dialog');
    await page.click('.dv-share button:has-text("Close")');

    // Bob sees it among the devices shared with him, without a move or rename control, and leaves it.
    const bob = await signedIn(browser, hub, 'bob');
    const shared = `${panel} [data-testid="shared-devices"] .ws-card:has-text("${DEVICE}")`;
    await bob.page.waitForSelector(shared);
    assertEqual(await bob.page.locator(`${shared} button:has-text("Rename")`).count(), 0, 'no rename for a recipient');
    await bob.page.click(`${shared} button:has-text("Leave sharing")`);
    await bob.page.click('.cq-modal-confirm button:has-text("Leave sharing")');
    await bob.page.waitForSelector(shared, { state: 'detached' });
    assert(hub.requests.some((r) => r.method === 'POST' && r.path === `/api/hub/shared/nodes/${nodeId}/leave`), 'the leave request');
    await screenshots(bob.page, 'shared-devices');

    // Alice reads what happened.
    await page.click('[data-action="activity"]');
    await page.waitForSelector('.dv-activity .ws-act-row');
    const actions = await page.$$eval('.dv-activity .ws-act-row', (rows) => rows.map((r) => r.getAttribute('data-action')));
    // The device page's own requests through the gateway are logged as commands between them.
    assertEqual(actions.filter((a) => a !== 'command'), ['grant_leave', 'grant_create', 'enroll'], 'the log, newest first');
    const leaveRow = await page.textContent('.dv-activity .ws-act-row[data-action="grant_leave"]');
    assert(leaveRow.includes('Left the sharing') && leaveRow.includes('Share recipient'), 'the leave row: ' + leaveRow);
    if (actions.includes('command')) {
      assert(await page.isVisible('.dv-activity .ws-act-row[data-action="command"] .ws-act-chip:has-text("Command")'), 'a command shows its type');
      assertEqual(await page.locator('.dv-activity .notice:has-text("GATEWAY_HUB_ACTIVITY_URL")').count(), 0, 'no gateway hint once commands are logged');
    } else {
      assert(await page.isVisible('.dv-activity .notice:has-text("GATEWAY_HUB_ACTIVITY_URL")'), 'the gateway hint without command records');
    }
    await screenshots(page, 'activity-dialog');
  } finally {
    await hub.stop();
  }
});

test('signed in on the desktop, this computer is among the devices as "This device", until its node is reset', async (t) => {
  const { node, hub, until } = t;
  const page = await openDesktopPage(t, '/login', { viewport: { width: 1280, height: 820 }, adminKey: true });
  await page.fill('input[name="hubUrl"]', hub.url);
  await page.fill('input[name="email"]', SEED_USERS.alice.email);
  await page.fill('input[name="password"]', SEED_USERS.alice.password);
  await page.click('.login-submit');
  await page.waitForSelector('[data-page="workspace"] .ws-summary');
  await page.click('#ws-tab-nodes');

  // The node enrolled itself at the Hub with the account's token: the card the node says is this computer.
  const tagged = '#ws-panel-nodes .ws-card:has(.ws-card-head .badge-ok)';
  await page.waitForSelector(`${tagged}:has-text("${DEVICE}")`);
  const status = (await node.request('GET', '/api/v1/fleet/status')).body.data;
  assertEqual([status.linked, status.hubUrl], [true, hub.url], 'the node linked to the Hub signed in to');
  const cards = await page.$$eval(tagged, (all) => all.map((c) => [c.querySelector('.ws-card-sub .mono')?.textContent, c.querySelector('.badge-ok').textContent]));
  assertEqual(cards, [[status.nodeId, 'This device']], 'one card, this computer');
  assert(hub.store.nodes.some((n) => n.nodeId === status.nodeId && n.ownerId === SEED_USERS.alice.id), 'a device of Alice at the Hub');
  await page.locator(tagged).scrollIntoViewIfNeeded();
  await screenshotThemes(page, shots, 'this-device');

  // Reset while the page is open: its link went with its data, and the tag goes from the card at once.
  await node.request('POST', '/__standin/reset');
  await page.waitForSelector(tagged, { state: 'detached' });
  await until('the device offline', async () => (await page.$(`#ws-panel-nodes .ws-card.off:has-text("${DEVICE}")`)) !== null);
});
