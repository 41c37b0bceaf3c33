// The local console's frame through the page a user opens (/local/... with the desktop globals): the rail,
// the chat list with pins and attention marks, the tab strip (file icons, maximise, its menu), the header
// in the top bar, the settings menu and the narrow layout's app bar with every item of its menu; the page
// refusing files dropped beside the composer; the screen without a local node and its retry; the entry
// page preloading the client core. Screenshots go to test-results/console-frame/ for a person to look at.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const P = 'desktop';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/console-frame');
fs.mkdirSync(shots, { recursive: true });

const desktopGlobals = (node) => ({ __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
const chatPath = (sessionId) => `/local/sessions/p/${P}/s/${sessionId}`;

/** A chat waiting for the user's answer, beside the stand-in's two seeded chats. */
async function seedWaitingChat(node) {
  await node.request('POST', '/__standin/seed', {
    body: {
      sessions: [
        {
          sessionId: 's_wait',
          projectId: P,
          name: 'Waiting chat',
          turns: [{ input: 'hello', reply: 'hi' }],
          questions: [{ id: 'q1', kind: 'choice', question: 'Go on?', options: ['yes', 'no'] }],
        },
      ],
    },
  });
}

async function openConsole({ baseUrl, node, browser }, route, { width, height = 820, theme = 'light', globals } = {}) {
  const b = await browser({ viewport: { width, height }, colorScheme: theme });
  await b.context.addInitScript(
    ([g, th]) => {
      Object.assign(window, g);
      if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.theme', th);
    },
    [globals ?? desktopGlobals(node), theme],
  );
  const page = await b.newPage();
  // A step that waits in vain names its selector well before the test's own time runs out.
  await page.goto(baseUrl + route);
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  return { b, page };
}

const pathname = (page) => page.evaluate(() => decodeURIComponent(location.pathname));
const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key);
const tabIds = (page) => page.$$eval('.cq-tabs .cq-tab', (tabs) => tabs.map((t) => t.dataset.tabId));
const requests = async (node) => (await node.request('GET', '/__standin/requests')).body.data;
const clearRequests = (node) => node.request('DELETE', '/__standin/requests');
const isDark = (page) => page.evaluate(() => document.documentElement.classList.contains('dark'));

/** The settings menu's items and the help dialog, the same in the wide guest menu and the app bar's menu. */
async function checkPreferenceItems(page, until, open) {
  // Theme: the other theme, at once.
  const dark = await isDark(page);
  await open();
  await page.click(`[role="menu"] .menu-item >> text=${dark ? 'Light mode' : 'Dark mode'}`);
  await until('the theme to change', async () => (await isDark(page)) !== dark);
  // Attention alerts: the check item turns off and the choice is kept.
  await open();
  const attention = '[role="menu"] [role="menuitemcheckbox"]';
  assertEqual(await page.getAttribute(attention, 'aria-checked'), 'true', 'alerts on at first');
  await page.click(attention);
  await open();
  assertEqual(await page.getAttribute(attention, 'aria-checked'), 'false', 'alerts muted');
  await page.click(attention);
  // Help stays open while it is used, and closes by its button.
  await open();
  await page.click('[role="menu"] .menu-item >> text=Help');
  await page.waitForSelector('.help-dialog');
  await page.click('.help-dialog details >> nth=0');
  await page.click('.help-dialog .help-steps');
  assert(await page.isVisible('.help-dialog details[open]'), 'the help stays open and its answer unfolds');
  await page.click('.help-dialog .modal-actions button');
  await page.waitForSelector('.help-dialog', { state: 'detached' });
  // Language: the console's texts follow.
  await open();
  await page.click('[role="menu"] [role="menuitemradio"] >> text=简体中文');
  await until('the page language', async () => (await page.evaluate(() => document.documentElement.lang)) === 'zh-CN');
  await open();
  await page.click('[role="menu"] [role="menuitemradio"] >> text=English');
  await until('English again', async () => (await page.evaluate(() => document.documentElement.lang)) === 'en-US');
}

for (const width of [1280, 980]) {
  test(`wide ${width} px: rail, pins, attention marks, file tabs, maximise, the strip menu, the header and the settings menu`, async (t) => {
    const { node, until } = t;
    await seedWaitingChat(node);
    const { page } = await openConsole(t, chatPath('s_seed_done'), { width, theme: width === 980 ? 'dark' : 'light' });
    await page.waitForSelector('[data-testid="chat-view"]');

    // The header sits in the top bar: the node and the project.
    assertEqual(await page.textContent('.topbar-slot .cq-frame-header-node'), 'This computer', 'node name in the top bar');
    assertEqual(await page.$$('.cq-project-bar').then((l) => l.length), 0, 'no project bar under the top bar');

    // The chat list: the waiting chat carries the attention mark; a pin moves a chat to the top and is kept.
    await page.waitForSelector('.cq-session-item[data-session-id="s_wait"][data-attention]');
    await page.click('.cq-session-row:has([data-session-id="s_seed_empty"]) .cq-session-pin');
    await until('the pinned chat first', async () => (await page.getAttribute('.cq-session-item >> nth=0', 'data-session-id')) === 's_seed_empty');
    assertEqual(await stored(page, `vyagent.console.pinned:local:${P}`), ['s_seed_empty'], 'pins stored');

    // Opening the waiting chat gives it a tab; behind another tab its tab carries the attention mark.
    await page.click('.cq-session-item[data-session-id="s_wait"]');
    await until('the chat route', async () => (await pathname(page)) === chatPath('s_wait'));
    await page.click('.cq-tab[data-tab-id="s:s_seed_done"]');
    await page.waitForSelector('.cq-tab[data-tab-id="s:s_wait"] .cq-tab-attention');
    assertEqual(await page.$$('.cq-tab[data-tab-id="s:s_seed_done"] .cq-tab-attention').then((l) => l.length), 0, 'the tab in front has no mark');

    // A file tab from the route, with the file type's icon and colour.
    await page.goto(t.baseUrl + `/local/files/p/${P}/f/docs/report.pdf`);
    await page.waitForSelector('.cq-tab[data-tab-id="f:docs/report.pdf"].cq-tab-active');
    assertEqual(await page.getAttribute('.cq-tab[data-tab-id="f:docs/report.pdf"] svg', 'data-icon'), 'pdf', 'file icon');
    assertEqual(await page.$eval('.cq-tab[data-tab-id="f:docs/report.pdf"] svg', (s) => s.style.color), 'rgb(229, 72, 77)', 'file colour');
    assertEqual(await tabIds(page), ['s:s_seed_done', 's:s_wait', 'f:docs/report.pdf'], 'tabs after reload');
    await page.screenshot({ path: path.join(shots, `wide-${width}-tabs.png`) });

    // Maximise: rail, panel and strip go; Escape brings them back; so does the restore button.
    await page.click('.cq-tab-active .cq-tab-max');
    await page.waitForSelector('.cq-tab-restore');
    assertEqual(await page.$$('.cq-rail, .cq-side, .cq-tabs').then((l) => l.length), 0, 'maximised');
    await page.screenshot({ path: path.join(shots, `wide-${width}-maximised.png`) });
    await page.keyboard.press('Escape');
    await page.waitForSelector('.cq-tabs');
    await page.dblclick('.cq-tab[data-tab-id="s:s_wait"]');
    await page.waitForSelector('.cq-tab-restore');
    await page.click('.cq-tab-restore');
    await page.waitForSelector('.cq-rail');

    // The strip's menu: close the tabs to the right, the others, this one, all.
    const menu = async (tabId, scope) => {
      await page.click(`.cq-tab[data-tab-id="${tabId}"]`, { button: 'right' });
      await page.click(`.cq-tab-menu [data-scope="${scope}"]`);
    };
    await menu('s:s_wait', 'right');
    assertEqual(await tabIds(page), ['s:s_seed_done', 's:s_wait'], 'closed to the right');
    await menu('s:s_seed_done', 'others');
    assertEqual(await tabIds(page), ['s:s_seed_done'], 'closed the others');
    await page.click('.cq-session-item[data-session-id="s_wait"]');
    await menu('s:s_wait', 'one');
    assertEqual(await tabIds(page), ['s:s_seed_done'], 'closed one');
    await menu('s:s_seed_done', 'all');
    await page.waitForSelector('.cq-tabs', { state: 'detached' });
    assert(!(await pathname(page)).includes('/s/'), 'the route names no closed tab');

    // New chat: the empty idle chat is reused, nothing is created.
    await clearRequests(node);
    await page.click('.cq-new-session');
    await until('the empty chat opened', async () => (await pathname(page)) === chatPath('s_seed_empty'));
    assert(!(await requests(node)).some((r) => r.method === 'POST' && r.path === '/api/v1/sessions'), 'no chat created');

    // The rail: the current panel's button closes the side panel, another opens its panel.
    await page.click('.cq-rail-btn[data-panel="sessions"]');
    await page.waitForSelector('.cq-side', { state: 'detached' });
    await page.click('.cq-rail-btn[data-panel="files"]');
    await page.waitForSelector('.cq-side[data-panel="files"]');
    await until('the files route', async () => (await pathname(page)).startsWith('/local/files/'));
    // Panel settings: the terminal panel turned on gets its rail button, and the choice is stored.
    await page.click('.cq-rail-settings');
    await page.check('.cq-panel-settings input[data-panel="terminal"]');
    await page.waitForSelector('.cq-rail-btn[data-panel="terminal"]');
    assertEqual((await stored(page, 'vyagent.console.panels:local')).terminal, true, 'panels stored');
    await page.keyboard.press('Escape');

    // The settings menu of the signed-out desktop.
    const open = async () => {
      if (!(await page.isVisible('.guest-menu [role="menu"]'))) await page.click('.guest-menu .icon-btn');
      await page.waitForSelector('.guest-menu [role="menu"]');
    };
    await checkPreferenceItems(page, until, open);
    await page.screenshot({ path: path.join(shots, `wide-${width}-${(await isDark(page)) ? 'dark' : 'light'}.png`) });
    // Sign in leads to the sign-in page.
    await page.click('.guest-login');
    await until('the sign-in route', async () => (await pathname(page)) === '/login');
  });
}

test('narrow 390 px: the app bar leads back to the chat list and every item of its menu acts', async (t) => {
  const { node, until } = t;
  await seedWaitingChat(node);
  const { page } = await openConsole(t, chatPath('s_seed_done'), { width: 390, height: 780 });
  await page.waitForSelector('[data-testid="chat-view"]');
  await until('the chat name as title', async () => (await page.textContent('.appbar-title')) === '示例对话');
  assertEqual(await page.$$('.cq-rail, .cq-tabs').then((l) => l.length), 0, 'no rail or strip on a narrow screen');
  await page.screenshot({ path: path.join(shots, 'narrow-chat-light.png') });

  // Back from the chat leads to the chat list; opening a chat from it goes back to the chat.
  await page.click('.appbar-back');
  await page.waitForSelector('.cq-side[data-panel="sessions"]');
  assertEqual(await page.$$('.appbar-back').then((l) => l.length), 0, 'signed out, the list has no back');
  await page.screenshot({ path: path.join(shots, 'narrow-list-light.png') });
  await page.click('.cq-session-item[data-session-id="s_wait"]');
  await until('the chat opened', async () => (await pathname(page)) === chatPath('s_wait'));
  await page.waitForSelector('.cq-side', { state: 'detached' });

  const open = async () => {
    if (!(await page.isVisible('.appbar-menu'))) await page.click('.appbar-menu-btn');
    await page.waitForSelector('.appbar-menu');
  };
  const pick = async (id) => {
    await open();
    await page.click(`.appbar-menu [data-item-id="${id}"]`);
  };

  // The console's actions.
  await open();
  await page.screenshot({ path: path.join(shots, 'narrow-menu-light.png') });
  await pick('sessions');
  await page.waitForSelector('.cq-side[data-panel="sessions"]');
  await pick('files');
  await page.waitForSelector('.cq-side[data-panel="files"]');
  await until('the files route', async () => (await pathname(page)).startsWith('/local/files/'));
  await clearRequests(node);
  await pick('new-session');
  await until('the empty chat opened', async () => (await pathname(page)) === chatPath('s_seed_empty'));
  assert(!(await requests(node)).some((r) => r.method === 'POST' && r.path === '/api/v1/sessions'), 'the empty chat reused');

  // The tabs: the waiting chat's entry carries its mark; choosing a tab opens it, its close button closes it.
  await open();
  assert(await page.isVisible('.appbar-menu [data-item-id="tab-s:s_wait"] .cq-status-dot-attention'), 'mark on the waiting chat');
  await pick('tab-s:s_seed_done');
  await until('the tab chosen', async () => (await pathname(page)) === chatPath('s_seed_done'));
  await open();
  await page.click('.appbar-menu [data-item-id="tab-s:s_wait"] .appbar-item-close');
  await until('the tab closed', async () => !(await stored(page, `vyagent.console.tabs:local:${P}`)).tabs.some((tab) => tab.id === 's:s_wait'));

  // The preferences below the console's sections, with Help that stays open while used.
  await checkPreferenceItems(page, until, open);
  await page.screenshot({ path: path.join(shots, `narrow-chat-${(await isDark(page)) ? 'dark' : 'light'}.png`) });
  await pick('sessions');
  await page.waitForSelector('.cq-side[data-panel="sessions"]');
  await page.screenshot({ path: path.join(shots, `narrow-list-${(await isDark(page)) ? 'dark' : 'light'}.png`) });
  // Signed out, connecting to the cloud is the sign-in.
  await open();
  await page.click('.appbar-menu .menu-item >> text=Connect to the cloud');
  await until('the sign-in route', async () => (await pathname(page)) === '/login');
});

test('files dropped beside the chat are refused; the chat\'s timeline and its composer take them', async (t) => {
  const { node, until } = t;
  const { page } = await openConsole(t, chatPath('s_seed_done'), { width: 1100 });
  await page.waitForSelector('.cq-composer');
  await clearRequests(node);
  // Each place is waited for first: the timeline and the side list come after the composer.
  const drop = async (selector) => {
    await page.waitForSelector(selector, { state: 'attached' });
    return page.evaluate((sel) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array([1, 2, 3])], 'stray.bin', { type: 'application/octet-stream' }));
      const target = document.querySelector(sel);
      const over = new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true });
      target.dispatchEvent(over);
      const dropped = new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
      target.dispatchEvent(dropped);
      return { over: over.defaultPrevented, effect: transfer.dropEffect, drop: dropped.defaultPrevented };
    }, selector);
  };
  for (const selector of ['.topbar', '.cq-side', 'body']) {
    assertEqual(await drop(selector), { over: true, effect: 'none', drop: true }, `refused on ${selector}`);
  }
  assertEqual(await pathname(page), chatPath('s_seed_done'), 'the app stays');
  const uploads = (await requests(node)).filter((r) => r.path.startsWith('/api/v1/files/'));
  assertEqual(uploads.length, 0, 'nothing uploaded');

  // The chat's timeline and its composer take the same drop: the file is attached to the chat's composer.
  for (const selector of ['.cq-timeline', '.cq-composer']) {
    await clearRequests(node);
    assertEqual((await drop(selector)).drop, true, `taken on ${selector}`);
    await until(`the upload from ${selector}`, async () => (await requests(node)).some((r) => r.method === 'POST' && r.path === '/api/v1/files/binary'));
  }
  await page.waitForSelector('.cq-composer .cq-ref-chip[data-path^="uploads/stray"]');
});

test('no local node: the window says why and a retry brings up the console', async (t) => {
  const { node, until } = t;
  const shell = ([url, key]) => {
    window.__shellCalls = [];
    window.__nodeUp = false;
    window.__VY_SHELL__ = {
      invoke(cmd) {
        window.__shellCalls.push(cmd);
        if (cmd !== 'get_local_node') return Promise.resolve(null);
        if (!window.__nodeUp) return Promise.reject('local node service error: port 3001 is already in use');
        return Promise.resolve({ http: url, adminKey: '', tenantKey: key });
      },
      listen: () => () => {},
    };
  };
  for (const [width, theme] of [
    [1280, 'light'],
    [390, 'dark'],
  ]) {
    const b = await t.browser({ viewport: { width, height: 760 }, colorScheme: theme });
    await b.context.addInitScript(shell, [node.url, node.tenantKey]);
    await b.context.addInitScript((th) => {
      window.__VY_MODE__ = 'desktop';
      if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.theme', th);
    }, theme);
    const page = await b.newPage();
    await page.goto(t.baseUrl + '/local');
    await page.waitForSelector('[data-testid="no-local-node"][aria-busy="false"]');
    assertEqual(await page.textContent('.no-local-node-reason'), 'local node service error: port 3001 is already in use', 'the reason');
    await page.screenshot({ path: path.join(shots, `no-node-${width}-${theme}.png`) });

    await page.evaluate(() => (window.__nodeUp = true));
    await clearRequests(node);
    await page.click('[data-testid="no-local-node"] button');
    await page.waitForSelector('[data-testid="node-console"]');
    await until('the console to ask the node', async () => (await requests(node)).some((r) => r.path === '/api/v1/projects'));
    assertEqual(await page.evaluate(() => window.__shellCalls.filter((c) => c === 'get_local_node').length), 2, 'asked at start and on retry');
    await page.waitForSelector('.cq-session-item[data-session-id="s_seed_done"]');

    // With the shell present the menus carry its switches and the update check, each a shell command.
    const calls = () => page.evaluate(() => window.__shellCalls);
    if (width > 720) {
      await page.click('.guest-menu .icon-btn');
      await page.click('[role="menu"] .menu-item >> text=Check for updates');
      await until('the update check', async () => (await calls()).includes('check_for_update'));
    } else {
      for (const [label, command] of [
        ['Start at login', 'set_autostart'],
        ['Keep awake while tasks run', 'set_keep_awake'],
      ]) {
        if (!(await page.isVisible('.appbar-menu'))) await page.click('.appbar-menu-btn');
        await page.click(`.appbar-menu [role="menuitemcheckbox"] >> text=${label}`);
        await until(command, async () => (await calls()).includes(command));
      }
    }
  }
});

const ALICE = { email: 'alice@vyagent.test', password: 'alice-pass' };

/** A browser in the desktop with the local node, signed in to the stand-in Hub as Alice. */
async function signedInConsole({ baseUrl, node, hub, browser }, route, width) {
  const res = await fetch(hub.url + '/api/hub/auth/login', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(ALICE),
  });
  const { data } = await res.json();
  assert(data?.token, 'the stand-in Hub signs Alice in');
  const b = await browser({ viewport: { width, height: 800 } });
  const session = JSON.stringify({ baseUrl: hub.url, token: data.token, account: ALICE.email });
  await b.context.addInitScript(
    ([g, s]) => {
      Object.assign(window, g);
      if (location.protocol.startsWith('http') && !sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem('vyagent.portal.account', s);
      }
    },
    [desktopGlobals(node), session],
  );
  const page = await b.newPage();
  await page.goto(baseUrl + route);
  await page.waitForSelector('[data-page="localConsole"] [data-testid="node-console"]');
  return page;
}

test('signed in, narrow and wide: the app bar and account menus lead where they say', async (t) => {
  const { until } = t;
  // Narrow: the list's back leaves the console; the frame's and the account's items are routes.
  let page = await signedInConsole(t, `/local/sessions/p/${P}`, 390);
  await page.waitForSelector('.cq-side[data-panel="sessions"]');
  await page.click('.appbar-back');
  await until('the workspace', async () => (await pathname(page)) === '/workspace');
  const viaMenu = async (selector, route) => {
    await page.goto(t.baseUrl + '/local');
    await page.waitForSelector('.cq-side[data-panel="sessions"] .cq-session-item');
    await page.click('.appbar-menu-btn');
    await page.click(`.appbar-menu ${selector}`);
    await until(route, async () => (await pathname(page)) === route);
  };
  await viaMenu('[data-item-id="notifications"]', '/notifications');
  await viaMenu('[data-item-id="settings"]', '/settings');
  await viaMenu('.account-inline .menu-item >> text=Job queue', '/jobs');
  await viaMenu('.account-inline .menu-item >> text=Notifications', '/notifications');
  await viaMenu('.account-inline .menu-item >> text=Settings', '/settings');
  await page.goto(t.baseUrl + '/notifications');
  // As on the console: a page publishing its title closes the menu, so it is opened once the page is up.
  await page.waitForSelector('[data-page="notifications"]');
  await page.click('.appbar-menu-btn');
  await page.click('.appbar-menu [data-item-id="local"]');
  await until('the local console', async () => (await pathname(page)) === '/local');
  // The menu closes when the page's title changes, so it is opened once the console has published its own.
  await page.waitForSelector('.cq-side[data-panel="sessions"] .cq-session-item');
  await page.click('.appbar-menu-btn');
  await page.click('.appbar-menu .menu-item >> text=Connect to the cloud');
  await page.waitForSelector('[role="dialog"]');
  await page.screenshot({ path: path.join(shots, 'narrow-signed-in-cloud.png') });

  // Wide: the navigation and the account menu.
  page = await signedInConsole(t, `/local/sessions/p/${P}`, 1280);
  await page.waitForSelector('.topbar-slot .cq-frame-header-node');
  const viaAccount = async (label, route) => {
    await page.goto(t.baseUrl + '/local');
    await page.waitForSelector('[data-testid="node-console"]');
    await page.click('.account-trigger');
    await page.click(`.account-menu [role="menu"] .menu-item >> text=${label}`);
    await until(route, async () => (await pathname(page)) === route);
  };
  await viaAccount('Notifications', '/notifications');
  await viaAccount('Job queue', '/jobs');
  await viaAccount('Settings', '/settings');
  await page.click('.topbar-nav .nav-link >> text=This computer');
  await until('the local console', async () => (await pathname(page)) === '/local');
  await page.click('.account-trigger');
  await page.click('.account-menu [role="menu"] .menu-item >> text=Sign out');
  // Signed out in the desktop with a local node: the console stays, in the signed-out shell.
  await page.waitForSelector('[data-page="localShell"] [data-testid="node-console"]');
});

test('the entry page preloads the client core chunk the main bundle imports', async ({ baseUrl }) => {
  const html = await (await fetch(baseUrl + '/index.html')).text();
  const main = /<script type="module" crossorigin src="\.\/assets\/(main-[^"]+\.js)"><\/script>/.exec(html);
  const core = /<link rel="modulepreload" crossorigin href="\.\/assets\/(client-core-[^"]+\.js)">/.exec(html);
  const css = /<link rel="stylesheet" crossorigin href="\.\/assets\/main-[^"]+\.css">/.exec(html);
  assert(main && core && css, 'main bundle, client core preload and style sheet in the page');
  assert(main.index < core.index && core.index < css.index, 'in the order: bundle, preload, style sheet');
  const mainJs = await (await fetch(`${baseUrl}/assets/${main[1]}`)).text();
  assert(mainJs.includes(`./${core[1]}`), 'the main bundle imports the preloaded chunk');
  assertEqual((await fetch(`${baseUrl}/assets/${core[1]}`)).status, 200, 'the chunk is served');
});
