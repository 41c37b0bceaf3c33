// The app frame in a browser: a session of the stand-in Hub in the wide and the narrow layout, the command
// palette, toasts, the debug tools' erase in the desktop, and the language followed across two pages.
// Screenshots of the signed-in layout in both themes go to test-results/frame/ for a person to look at.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/frame');
fs.mkdirSync(shots, { recursive: true });

const ALICE = { email: 'alice@vyagent.test', password: 'alice-pass' };

/** Signs in to the stand-in Hub as Alice and leaves the session where the app keeps it. */
async function signedInBrowser(browser, hub, options = {}) {
  const res = await fetch(hub.url + '/api/hub/auth/login', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(ALICE),
  });
  const { data } = await res.json();
  assert(data?.token, 'the stand-in Hub signs Alice in');
  const b = await browser(options);
  const session = JSON.stringify({ baseUrl: hub.url, token: data.token, account: ALICE.email });
  await b.context.addInitScript(
    ([s, theme]) => {
      if (!location.protocol.startsWith('http')) return; // blank pages have no storage
      localStorage.setItem('vyagent.portal.account', s);
      if (theme) localStorage.setItem('vyagent.portal.theme', theme);
    },
    [session, options.theme ?? null],
  );
  return b;
}

const desktopGlobals = (node) => ({ __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });

test('signed in: the layout, live updates, a Hub notification, and the palette opens a chat', async ({ baseUrl, hub, browser, until }) => {
  const b = await signedInBrowser(browser, hub, { viewport: { width: 1280, height: 800 } });
  const page = await b.newPage();
  await page.goto(baseUrl + '/workspace');
  await page.waitForSelector('.topbar');
  await page.waitForSelector('.rt-dot.on');
  assertEqual(await page.textContent('.account-trigger .menu-badge'), '2', 'unread badge from the Hub');
  assertEqual(await page.isVisible('.tabbar'), false, 'no tab bar on a wide screen');
  await followingNotifications(hub, until, page, '.account-trigger .menu-badge');
  assert(await page.isVisible('.topbar .nav-link[aria-current="page"]'), 'the workspace link is current');

  hub.pushNotification('u_alice', { title: '构建完成', body: '每日构建已完成', link: '/jobs' });
  await page.waitForSelector('.toast-link >> text=构建完成');
  await until('the badge to count it', async () => (await page.textContent('.account-trigger .menu-badge')) === '3');
  // The toast leads to its link: followed at once, since a toast goes after a few seconds and the steps below
  // can take longer than that on a busy machine. The palette then works from that page as well.
  await page.click('.toast-link >> text=构建完成');
  await page.waitForFunction(() => location.pathname === '/jobs');

  await page.keyboard.press('Control+P');
  await page.waitForSelector('.cmdk');
  await until('the devices to load', async () => (await page.$$('.cmdk-item')).length > 0);
  await page.fill('.cmdk-input', '部署');
  await until('the chat to be found', async () => (await page.$$eval('.cmdk-title', (els) => els.map((e) => e.textContent))).includes('部署脚本'));
  await page.screenshot({ path: path.join(shots, 'palette.png') });
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-page="remoteNode"]');
  assertEqual(
    await page.evaluate(() => location.pathname),
    '/fleets/f_alice/nodes/n_alice_desk/sessions/p/p_api/s/s_deploy',
    'the chat route',
  );
  const recent = await page.evaluate(() => JSON.parse(localStorage.getItem('vyagent.portal.recentSessions'))[0]);
  assertEqual([recent.sessionId, recent.nodeLabel, recent.projectName], ['s_deploy', 'Alice 的台式机', 'API 服务'], 'recent chat');
  assertEqual(await page.evaluate(() => document.querySelector('.layout').className), 'layout', 'the device page fills the window');
});

/**
 * Waits until the page follows the Hub's notification stream, so a pushed notification reaches it: the Hub holds
 * the page's stream (it is registered as its request is logged), and the page shows its unread count, which it
 * reads in the same step as it starts listening to the channel's events. Only the page under test may have
 * opened a stream since the request log was cleared.
 */
async function followingNotifications(hub, until, page, unreadSelector) {
  await until('the notification stream to open', () => hub.requests.some((r) => r.path === '/api/hub/notifications/stream'));
  await until('the unread count to show', async () => /\d/.test((await page.textContent(unreadSelector).catch(() => '')) ?? ''));
}

test('screenshots of the signed-in layout in both themes and widths', async ({ baseUrl, hub, browser, until }) => {
  for (const theme of ['light', 'dark']) {
    for (const [name, viewport] of [
      ['wide', { width: 1280, height: 800 }],
      ['narrow', { width: 390, height: 800 }],
    ]) {
      // Only this round's requests count: the last round's stream would pass for this page's.
      hub.requests.length = 0;
      const b = await signedInBrowser(browser, hub, { viewport, theme });
      const page = await b.newPage();
      await page.goto(baseUrl + '/workspace');
      await page.waitForSelector(name === 'wide' ? '.rt-dot.on' : '.tabbar');
      // The first load opens its stream before the reload, so the stream seen after it is the new page's:
      // a late one of the old page would take the notification with it.
      await until('the first page to open its stream', () => hub.requests.some((r) => r.path === '/api/hub/notifications/stream'), 60_000);
      hub.requests.length = 0;
      await page.reload();
      await followingNotifications(hub, until, page, name === 'wide' ? '.account-trigger .menu-badge' : '.tabbar-tab:nth-child(2)');
      hub.pushNotification('u_alice', { title: '需要审批', body: '「部署脚本」等待你的批准', link: '/notifications' });
      await page.waitForSelector('.toast');
      if (name === 'wide') await page.click('.account-trigger');
      else await page.click('.appbar-menu-btn');
      await page.waitForSelector('[role="menu"]');
      await page.waitForTimeout(250);
      await page.screenshot({ path: path.join(shots, `layout-${name}-${theme}.png`) });
      await b.close();
    }
  }
  // Four browsers one after the other: a busy machine needs more than the usual cap.
});

test('the narrow layout: app bar and tab bar', async ({ baseUrl, hub, browser }) => {
  const b = await signedInBrowser(browser, hub, { viewport: { width: 390, height: 800 } });
  const page = await b.newPage();
  await page.goto(baseUrl + '/workspace');
  await page.waitForSelector('.tabbar');
  assertEqual(await page.isVisible('.topbar'), false, 'no wide bar');
  // The unread count comes from the Hub after the bar is drawn.
  await page.waitForFunction(() => document.querySelectorAll('.tabbar-tab')[1]?.textContent === '2Notifications');
  const tabs = await page.$$eval('.tabbar-tab', (els) => els.map((e) => [e.textContent, e.getAttribute('aria-current')]));
  assertEqual(tabs, [['Workspace', 'page'], ['2Notifications', null], ['Settings', null]], 'tabs');
  await page.click('.tabbar-tab >> text=Notifications');
  await page.waitForFunction(() => location.pathname === '/notifications');
  assertEqual(await page.getAttribute('.tabbar-tab:nth-child(2)', 'aria-current'), 'page', 'notifications tab current');

  await page.click('.appbar-menu-btn');
  const items = await page.$$eval('.appbar-menu [role="menuitem"] .menu-item-label', (els) => els.map((e) => e.textContent));
  assertEqual(items.slice(0, 2), ['Notifications', 'Settings'], 'the frame\'s system section');
  await page.click('.appbar-menu .menu-item >> text=Settings');
  await page.waitForFunction(() => location.pathname === '/settings');
  assertEqual(await page.isVisible('.appbar-menu'), false, 'picking closes the menu');
});

test('the debug tools erase every "vyagent." key and reload at the folder', async ({ baseUrl, node, browser }) => {
  const b = await browser();
  await b.context.addInitScript(
    ([globals, info]) => {
      if (!location.protocol.startsWith('http')) return;
      Object.assign(window, globals);
      const log = (cmd) => sessionStorage.setItem('calls', (sessionStorage.getItem('calls') ?? '') + cmd + ';');
      window.__VY_SHELL__ = {
        invoke: async (cmd) => {
          log(cmd);
          if (cmd === 'debug_info') return { version: '0.3.25', dataDir: '/tmp/vy-data', workspace: '/tmp/vy-ws', exePath: '', legacyInstalls: [], pendingUpdate: null };
          if (cmd === 'reset_node_data') return info;
          if (cmd === 'tray_has_host') return true;
          return null;
        },
      };
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        for (const [k, v] of [
          ['vyagent.debug', '1'],
          ['vyagent.portal.theme', 'dark'],
          ['vyagent.portal.recentSessions', '[]'],
          ['vyagent.hintDismissed:desktop-tray', '1'],
          ['other.key', 'stays'],
        ])
          localStorage.setItem(k, v);
      }
    },
    [desktopGlobals(node), { http: node.url, adminKey: '', tenantKey: node.tenantKey }],
  );
  const page = await b.newPage();
  await page.goto(baseUrl + '/local/sessions');
  await page.waitForSelector('[data-page="localShell"]');
  await page.click('.guest-menu .icon-btn');
  await page.click('[role="menu"] >> text=Debug tools');
  await page.waitForSelector('.debug-tools >> text=v0.3.25');
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(shots, 'debug-tools.png') });
  await page.click('.debug-tools button:has-text("Reset")');
  const reloaded = page.waitForNavigation();
  await page.click('.cq-modal-confirm button:has-text("Reset")');
  await reloaded;
  await page.waitForSelector('[data-page="localShell"]');
  const state = await page.evaluate(() => ({
    path: location.pathname,
    keys: Object.keys(localStorage).sort(),
    calls: sessionStorage.getItem('calls'),
  }));
  assertEqual(state.path, '/local/', 'reloaded at the folder of the path');
  assert(state.calls.includes('reset_node_data;'), 'the node was reset');
  assert(!state.keys.some((k) => ['vyagent.debug', 'vyagent.portal.theme', 'vyagent.portal.recentSessions', 'vyagent.hintDismissed:desktop-tray'].includes(k)), `erased: ${state.keys}`);
  assert(state.keys.includes('other.key'), 'other keys stay');
  // The page asks the shell about its tray once the console is there.
  await page.waitForSelector('.frame-hint');
});

test('two pages: switching the language in one switches the other', async ({ baseUrl, node, browser }) => {
  const b = await browser({ locale: 'en-US' });
  await b.context.addInitScript((globals) => Object.assign(window, globals), desktopGlobals(node));
  const first = await b.newPage();
  const second = await b.newPage();
  await first.goto(baseUrl + '/local');
  await second.goto(baseUrl + '/local');
  await second.waitForSelector('.guest-menu .icon-btn[aria-label="Settings"]');
  await first.click('.guest-menu .icon-btn');
  await first.click('[role="menuitemradio"] >> text=日本語');
  await first.waitForFunction(() => document.documentElement.lang === 'ja-JP');
  await second.waitForFunction(() => document.documentElement.lang === 'ja-JP');
  const label = await second.getAttribute('.guest-menu .icon-btn', 'aria-label');
  assert(label !== 'Settings', `the second page's texts follow: ${label}`);
});
