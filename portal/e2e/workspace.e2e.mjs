// The workspace page through /workspace of the app the stand-in Hub serves. Alice filters and searches her
// chats, sees a chat's status change arrive over the realtime channel (a burst costing one request), pages
// her workspaces ten at a time and opens one's chats, and reads her usage by day and by device. A user
// without devices gets the install guide: a Linux browser is offered the https rpm (the manifest's plain-http
// deb is not offered) with the AppImage beside it; a Windows browser, with the Hub's manifest failing, gets
// the installer named by the download site's manifest, and the guide gives way once the computer joined.
// Screenshots (light and dark, wide and narrow) go to test-results/workspace/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { assert, assertEqual, test, screenshotThemes, tileAccents } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/workspace');
fs.mkdirSync(shots, { recursive: true });

const DOWNLOAD_SITE = 'https://download.vyagent.example';
const FILES = DOWNLOAD_SITE + '/downloads/vyagent/desktop/0.3.25';
const UA = {
  linux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
  windows: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
};

const screenshots = (page, name, opts) => screenshotThemes(page, shots, name, opts);

async function signedIn(browser, hub, who, options = {}) {
  const b = await browser({ viewport: { width: 1280, height: 860 }, ...options });
  const session = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(SEED_USERS[who].id), account: SEED_USERS[who].email });
  await b.context.addInitScript((s) => {
    if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
  }, session);
  return b;
}

/** The download site, outside this system: its manifest is the stand-in's, its installers a few bytes. */
async function fakeDownloadSite(context, hub, seen) {
  await context.route(DOWNLOAD_SITE + '/**', async (route) => {
    const url = route.request().url();
    seen.push(url);
    if (url === DOWNLOAD_SITE + '/downloads/desktop.json') {
      const res = await fetch(hub.url + '/downloads/desktop.json');
      return route.fulfill({ status: 200, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' }, body: await res.text() });
    }
    return route.fulfill({ status: 200, contentType: 'application/octet-stream', headers: { 'Content-Disposition': 'attachment' }, body: 'installer' });
  });
}

const taskRequests = (hub) => hub.requests.filter((r) => r.path === '/api/hub/tasks');

test('chats: filter, search, open, and a realtime burst refreshes once', async ({ browser, until }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const b = await signedIn(browser, hub, 'alice');
    const page = await b.newPage();
    await page.goto(hub.url + '/workspace');
    const panel = '#ws-panel-tasks';
    await page.waitForSelector(`${panel} .ws-task-row[data-session="s_login"]`);
    const rows = () => page.$$eval(`${panel} .ws-task-row`, (els) => els.map((e) => e.getAttribute('data-session')));
    assertEqual((await rows()).sort(), ['s_deploy', 's_docs', 's_login', 's_train'], 'all of Alice\'s chats');
    assertEqual(await page.textContent(`${panel} [data-filter="waiting"]`), 'Waiting1', 'the waiting chip and its count');
    assertEqual(await page.textContent(`${panel} [data-session="s_deploy"] .ws-tag`), 'Approval needed', 'the waiting tag');
    await screenshots(page, 'tasks', { fullPage: true });
    // The summary's six tiles in their accent colours, the same in both themes.
    const accents = [
      ['online', 'ws-stat-green', 'rgb(22, 163, 74)'],
      ['projects', 'ws-stat-blue', 'rgb(79, 70, 229)'],
      ['running', 'ws-stat-violet', 'rgb(124, 58, 237)'],
      ['waiting', 'ws-stat-amber', 'rgb(217, 119, 6)'],
      ['error', 'ws-stat-red', 'rgb(220, 38, 38)'],
      ['completed', 'ws-stat-green', 'rgb(22, 163, 74)'],
    ];
    assertEqual(await tileAccents(page), { light: accents, dark: accents }, 'the summary tiles');

    // A status chip asks the Hub for that status only.
    await page.click(`${panel} [data-filter="error"]`);
    await until('the error filter', async () => JSON.stringify(await rows()) === '["s_train"]');
    assert(taskRequests(hub).some((r) => r.query === '?limit=100&offset=0&status=error'), 'the filtered request');

    // A search with no match offers to clear it; typed quickly it costs one request.
    const before = taskRequests(hub).length;
    await page.click(`${panel} [data-filter="all"]`);
    await until('all chats again', async () => (await rows()).length === 4);
    // Two keys in quick succession, entered in one task of the page: a busy machine can hold the test's own
    // keystrokes apart for longer than the search waits for typing to rest.
    await page.$eval(`${panel} input[aria-label="Filter chats"]`, (input) => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      for (const typed of ['部', '部署']) {
        setValue.call(input, typed);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
    });
    await until('the search result', async () => JSON.stringify(await rows()) === '["s_deploy"]');
    const searches = taskRequests(hub).slice(before).filter((r) => r.query.includes('q='));
    assertEqual(searches.map((r) => decodeURIComponent(r.query)), ['?limit=100&offset=0&status=all&q=部署'], 'one search request');
    await page.fill(`${panel} input[aria-label="Filter chats"]`, 'nothing like this');
    await page.waitForSelector(`${panel} .empty >> text=No matches`);
    await page.click(`${panel} .empty button:has-text("Clear filter")`);
    await until('the search cleared', async () => (await rows()).length === 4);

    // Five status changes in a burst over the realtime channel: one request, showing the new status.
    await until('the realtime channel subscribed to the desk', () => hub.gateway.received.some((f) => f.type === 'SUBSCRIBE' && f.nodeIds?.includes('n_alice_desk')));
    const beforeBurst = taskRequests(hub).length;
    for (let i = 0; i < 5; i++) hub.pushNodeNotify('n_alice_desk', { kind: 'session_status', projectId: 'p_web', sessionId: 's_login', data: { status: i < 4 ? 'running' : 'completed' } });
    await page.waitForSelector(`${panel} [data-session="s_login"] .ws-tag-ok`);
    await new Promise((r) => setTimeout(r, 1800));
    assertEqual(taskRequests(hub).length - beforeBurst, 1, 'requests for the burst');

    // A row opens its chat in the device's console.
    await page.click(`${panel} [data-session="s_deploy"] .ws-task-name`);
    await page.waitForFunction(() => location.pathname === '/fleets/f_alice/nodes/n_alice_desk/sessions/p/p_api/s/s_deploy');
  } finally {
    await hub.stop();
  }
});

test('workspaces ten a page with a chat dialog, and usage by day and device', async ({ browser, until }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const desk = hub.store.nodes.find((n) => n.nodeId === 'n_alice_desk');
    for (let i = 1; i <= 12; i++) desk.projects.push({ id: 'p_extra' + i, name: 'Extra ' + i, workspaceRoot: '/home/alice/projects/a/very/long/path/extra' + i });
    const b = await signedIn(browser, hub, 'alice');
    const page = await b.newPage();
    await page.goto(hub.url + '/workspace');
    await page.click('#ws-tab-projects');
    const panel = '#ws-panel-projects';
    await page.waitForSelector(`${panel} [data-project="p_web"]`);
    assertEqual(await page.textContent(`${panel} .ws-projects-summary`), '15 workspaces, showing 1–15', 'one page of 100');

    await page.click(`${panel} .ws-page-size [aria-haspopup="listbox"]`);
    await page.click('[role="option"]:has-text("10")');
    await page.waitForSelector(`${panel} >> text=Page 1 / 2`);
    assert(hub.requests.some((r) => r.path === '/api/hub/projects' && r.query === '?limit=10&offset=0'), 'the page of ten');
    await page.click(`${panel} .ws-pager button:has-text("Next")`);
    await page.waitForSelector(`${panel} >> text=15 workspaces, showing 11–15`);
    assertEqual(await page.$$eval(`${panel} [data-project]`, (els) => els.length), 5, 'the second page');
    assert(await page.isDisabled(`${panel} .ws-pager button:has-text("Next")`), 'no page after the last');
    await page.click(`${panel} .ws-pager button:has-text("Prev")`);
    await page.waitForSelector(`${panel} [data-project="p_web"]`);

    // The chat dialog of a workspace with a running chat.
    await page.click(`${panel} [data-project="p_web"] button:has-text("Chat details")`);
    await page.waitForSelector('.modal-tasks [data-session="s_login"]');
    assertEqual(await page.textContent('.modal-tasks [data-session="s_login"] .ws-tag'), 'Running', 'the running chat');
    await screenshots(page, 'projects-dialog');
    await page.click('.modal-tasks [data-session="s_docs"]');
    await page.waitForFunction(() => location.pathname === '/fleets/f_alice/nodes/n_alice_desk/sessions/p/p_web/s/s_docs');
    await page.goBack();
    await page.waitForSelector(`${panel} [data-project="p_web"]`);
    await screenshots(page, 'projects', { fullPage: true });
    // The main window's smallest width keeps the six columns.
    await page.setViewportSize({ width: 980, height: 860 });
    await page.screenshot({ path: `${shots}/projects-980-light.png`, fullPage: true });
    await page.setViewportSize({ width: 1280, height: 860 });

    // Usage: a bar for each of the seven days with usage, the devices ordered by cost.
    await page.waitForSelector('.ws-usage [data-range="30d"]:not([disabled])');
    const usage = hub.requests.filter((r) => r.path === '/api/hub/usage');
    assert(usage.length >= 2, 'both ranges asked');
    await page.click('.ws-usage [data-range="30d"]');
    await page.waitForSelector('.modal-usage .ws-usage-day-bar');
    assertEqual(await page.$$eval('.modal-usage .ws-usage-day-bar', (els) => els.length), 7, 'day bars');
    // Every seeded day spent the same: each is the busiest, full height.
    const heights = await page.$$eval('.modal-usage .ws-usage-day-bar', (els) => els.map((e) => getComputedStyle(e).height));
    assertEqual([...new Set(heights)], ['56px'], 'the day bars\' heights');
    assertEqual(await page.$$eval('.modal-usage [data-row]', (els) => els.map((e) => e.getAttribute('data-row'))), ['n_alice_desk/p_web', 'n_alice_lab1/p_ml'], 'workspaces by cost');
    await page.click('.modal-usage button:has-text("By device")');
    assertEqual(await page.$$eval('.modal-usage [data-row]', (els) => els.map((e) => e.getAttribute('data-row'))), ['n_alice_desk', 'n_alice_lab1'], 'devices by cost');
    await screenshots(page, 'usage-dialog');
    await page.click('.modal-usage button:has-text("Close")');

    // Returning to the browser tab reloads both ranges.
    const seen = hub.requests.filter((r) => r.path === '/api/hub/usage').length;
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await until('the usage reload', () => hub.requests.filter((r) => r.path === '/api/hub/usage').length === seen + 2);
  } finally {
    await hub.stop();
  }
});

test('install guide: the rpm for Linux without the http deb; the Windows installer from the download site', async ({ browser, until }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    // Linux: the Hub's manifest.
    const linux = await signedIn(browser, hub, 'admin', { userAgent: UA.linux });
    const seenLinux = [];
    await fakeDownloadSite(linux.context, hub, seenLinux);
    const page = await linux.newPage();
    await page.goto(hub.url + '/workspace');
    const guide = '[data-testid="install-guide"]';
    await page.waitForSelector(`${guide}[data-platform="linux"] .install-guide-download[data-kind]`);
    assertEqual(await page.getAttribute(`${guide} .install-guide-download`, 'href'), FILES.replace('https:', 'HTTPS:') + '/vyagent-0.3.25-1.x86_64.rpm', 'the rpm');
    assertEqual(await page.textContent(`${guide} .install-guide-download`), 'Download for Linux', 'the download label');
    assertEqual(await page.textContent(`${guide} [data-fact="kind"]`), 'rpm (Fedora / CentOS)', 'the kind fact');
    const alternatives = await page.$$eval(`${guide} .install-guide-facts a[data-kind]`, (as) => as.map((a) => [a.getAttribute('data-kind'), a.getAttribute('href')]));
    assertEqual(alternatives, [['appimage', FILES + '/vyagent_0.3.25_amd64.AppImage']], 'the alternatives');
    const hrefs = await page.$$eval('a[href]', (as) => as.map((a) => a.getAttribute('href')));
    assert(!hrefs.some((h) => h.startsWith('http://')), 'no plain-http link offered: ' + hrefs.join(', '));
    assert(await page.isVisible(`${guide} >> text=Latest v0.3.25`), 'the version');
    assertEqual(seenLinux, [], 'the Hub answered: the download site was not asked');
    await screenshots(page, 'install-linux', { fullPage: true });
    await linux.close();

    // Windows: the Hub's manifest fails, the download site's is used; the download starts the wait.
    hub.failNext({ path: '/api/hub/downloads/desktop', status: 502, code: 'bad_gateway' });
    const windows = await signedIn(browser, hub, 'admin', { userAgent: UA.windows });
    const seen = [];
    await fakeDownloadSite(windows.context, hub, seen);
    const win = await windows.newPage();
    await win.goto(hub.url + '/workspace');
    await win.waitForSelector(`${guide}[data-platform="windows"] .install-guide-download[data-kind="setup"]`);
    assertEqual(await win.getAttribute(`${guide} .install-guide-download`, 'href'), FILES + '/VYAgent_0.3.25_x64-setup.exe', 'the Windows installer');
    assertEqual(seen, [DOWNLOAD_SITE + '/downloads/desktop.json'], 'the download site was asked once');
    const download = win.waitForEvent('download');
    await win.click(`${guide} .install-guide-download`);
    await download;
    await win.waitForSelector(`${guide} >> text=Waiting for this computer`);
    await screenshots(win, 'install-windows', { fullPage: true });

    // The computer joins; coming back to the tab shows the workspace.
    hub.addNode({ userId: SEED_USERS.admin.id, label: 'Admin PC', platform: 'win32' });
    await win.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await win.waitForSelector('#ws-tab-nodes');
    assert(!(await win.$(guide)), 'the guide gave way');
    await until('the devices tab counts the new device', async () => (await win.textContent('#ws-tab-nodes')).includes('1'));
  } finally {
    await hub.stop();
  }
});
