// The console by keyboard alone, as a user without a mouse meets it, in English and in Chinese: Tab from
// the page's start to the file tree (each stop showing its focus), the tree's keys opening, renaming and
// deleting files through its dialogs and opening a row's menu, the tab strip's keys, and the chat list as
// one Tab stop on the way to the composer; the git panel's changed files (a diff opened, a file staged and
// unstaged in a real repository) and the tab rows of the sign-in page, Settings and Admin. Screenshots of the
// focused tree, lists and tabs go to test-results/keyboard/.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { focusInfo } from './a11y.mjs';
import { assert, assertEqual, test } from './harness.mjs';
import { makeWorkspace } from './screens.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const P = 'desktop';
const headers = { 'X-Project-Id': P };
const shots = path.resolve(here, '../test-results/keyboard');
fs.mkdirSync(shots, { recursive: true });

async function writeText(node, filePath, content) {
  const r = await node.request('PUT', '/api/v1/files/content', { body: { path: filePath, content }, headers });
  assertEqual(r.status, 200, `write ${filePath}`);
}
async function exists(node, filePath) {
  return (await node.request('GET', `/api/v1/files/content?path=${encodeURIComponent(filePath)}`, { headers })).status === 200;
}

async function openConsole({ baseUrl, node, browser }, route, lang, panels = null) {
  const b = await browser({ viewport: { width: 1200, height: 820 } });
  await b.context.addInitScript(
    ([g, l, p]) => {
      Object.assign(window, g);
      if (location.protocol.startsWith('http')) {
        localStorage.setItem('vyagent.portal.theme', 'light');
        localStorage.setItem('vyagent.portal.lang', l);
        if (p) localStorage.setItem('vyagent.console.panels:local', JSON.stringify(p));
      }
    },
    [{ __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey }, lang, panels],
  );
  const page = await b.newPage();
  await page.goto(baseUrl + route);
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  return page;
}

/**
 * Presses Tab (or `key`) until `stop(info)` holds for the focused element; every stop on the way must show
 * its focus. The stops, in order.
 */
async function tabUntil(page, stop, { limit = 40, key = 'Tab' } = {}) {
  const seen = [];
  let wrapped = false;
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press(key);
    const info = await focusInfo(page);
    // Past the last control the focus leaves the page once, and the next press starts again at its top.
    if (!info && !wrapped) {
      wrapped = true;
      continue;
    }
    assert(info, `${key} ${i + 1} left the page's controls again (after ${JSON.stringify(seen.slice(-2))})`);
    assert(info.ring, `no visible focus on ${JSON.stringify(info)}`);
    seen.push(info);
    if (stop(info)) return seen;
  }
  throw new Error(`not reached in ${limit} Tab presses: ${JSON.stringify(seen.map((s) => s.name || s.cls))}`);
}

const focusedRow = (page) => page.evaluate(() => document.getElementById(document.activeElement?.getAttribute('aria-activedescendant') ?? '')?.dataset.path ?? null);
const pathname = (page) => page.evaluate(() => decodeURIComponent(location.pathname));

for (const lang of ['en', 'zh']) {
  test(`the file tree by keyboard alone (${lang}): reach it by Tab, open, rename and delete through its dialogs, its menu`, async (t) => {
    const { node, until } = t;
    // A folder of this run's own: the node's workspace outlives a test.
    const D = 'kb' + lang;
    await writeText(node, `${D}/src/main.ts`, 'export const a = 1;\n');
    await writeText(node, `${D}/notes.txt`, 'notes');
    await writeText(node, `${D}/old.txt`, 'old');
    const page = await openConsole(t, `/local/files/p/${P}`, lang);
    await page.waitForSelector(`.ft-row[data-path="${D}"]`);

    // From the page's start, Tab reaches the tree; every stop on the way shows where the focus is.
    await tabUntil(page, (f) => f.role === 'treeitem');
    assertEqual(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'tree', 'the tree holds the focus');

    // Type-ahead to the folder, open it with Right, step in and down to the file, open it with Enter. The
    // letters go to the tree in one task of the page: a busy machine can hold the test's own keys further
    // apart than a typist's, past the pause that starts a new search.
    await page.evaluate((letters) => {
      for (const key of letters) document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    }, D);
    assertEqual(await focusedRow(page), D, 'typed letters find the folder');
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector(`.ft-row[data-path="${D}"][aria-expanded="true"]`);
    await page.waitForSelector(`.ft-row[data-path="${D}/src"]`);
    await page.keyboard.press('ArrowRight');
    assertEqual(await focusedRow(page), `${D}/src`, 'Right steps into the open folder');
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector(`.ft-row[data-path="${D}/src/main.ts"]`);
    await page.keyboard.press('ArrowDown');
    assertEqual(await focusedRow(page), `${D}/src/main.ts`, 'Down to the file');
    assertEqual(await page.getAttribute(`.ft-row[data-path="${D}/src/main.ts"]`, 'aria-selected'), 'true', 'the focused row is selected');
    assert((await focusInfo(page)).ring, 'the focused row shows its ring');
    await page.screenshot({ path: path.join(shots, `tree-${lang}.png`) });
    await page.keyboard.press('Enter');
    await until('the file opened', async () => (await pathname(page)).endsWith(`/f/${D}/src/main.ts`));
    assertEqual(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'tree', 'the focus stays in the tree');

    // Left goes to the parent and closes it; End and Up reach the file to rename.
    await page.keyboard.press('ArrowLeft');
    assertEqual(await focusedRow(page), `${D}/src`, 'Left goes to the parent');
    await page.keyboard.press('ArrowLeft');
    await page.waitForSelector(`.ft-row[data-path="${D}/src"][aria-expanded="false"]`);
    await page.keyboard.type('n');
    assertEqual(await focusedRow(page), `${D}/notes.txt`, 'n finds notes.txt');

    // F2 renames through the prompt; the focus comes back to the tree.
    await page.keyboard.press('F2');
    await page.waitForSelector('.cq-modal-prompt input');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('renamed.txt');
    await page.keyboard.press('Enter');
    await until('renamed on the node', async () => (await exists(node, `${D}/renamed.txt`)) && !(await exists(node, `${D}/notes.txt`)));
    await page.waitForSelector('.cq-modal-prompt', { state: 'detached' });
    await page.waitForSelector(`.ft-row[data-path="${D}/renamed.txt"]`);
    assertEqual(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'tree', 'back in the tree after the dialog');

    // Shift+F10 opens the row's menu with the focus in it; Escape hands the focus back.
    await page.keyboard.type('o');
    assertEqual(await focusedRow(page), `${D}/old.txt`, 'o finds old.txt');
    await page.keyboard.press('Shift+F10');
    await page.waitForSelector('.ft-menu');
    assert(await page.evaluate(() => !!document.activeElement?.closest('.ft-menu')), 'the menu holds the focus');
    await page.keyboard.press('ArrowDown');
    assert((await focusInfo(page)).ring, 'a menu item shows its focus');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.ft-menu', { state: 'detached' });
    assertEqual(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'tree', 'back in the tree after the menu');

    // Delete asks first; confirming by keyboard deletes.
    await page.keyboard.press('Delete');
    await page.waitForSelector('.cq-modal-confirm');
    await tabUntil(page, (f) => f.tag === 'button' && f.cls.includes('danger'), { limit: 6 });
    await page.keyboard.press('Enter');
    await until('deleted on the node', async () => !(await exists(node, `${D}/old.txt`)));
    await page.waitForSelector(`.ft-row[data-path="${D}/old.txt"]`, { state: 'detached' });

    // The open file's tab: the strip is one stop, Delete on the tab closes it.
    const tab = `.cq-tabs .cq-tab[data-tab-id="f:${D}/src/main.ts"]`;
    await tabUntil(page, (f) => f.role === 'tab', { limit: 10 });
    assertEqual(await page.evaluate(() => document.activeElement?.dataset.tabId), `f:${D}/src/main.ts`, 'Tab from the tree reaches the open tab');
    // On to the code editor's text, which shows its focus too, and back to the tab.
    await tabUntil(page, (f) => f.cls.includes('cq-code-input'), { limit: 12 });
    await page.screenshot({ path: path.join(shots, `editor-${lang}.png`) });
    await tabUntil(page, (f) => f.role === 'tab', { key: 'Shift+Tab', limit: 12 });
    await page.keyboard.press('Delete');
    await page.waitForSelector(tab, { state: 'detached' });
  });
}

test('the chat list is one Tab stop on the way to the composer; its arrows walk the chats', async (t) => {
  const { node } = t;
  await node.request('POST', '/__standin/seed', {
    body: {
      sessions: ['One', 'Two', 'Three'].map((name) => ({ sessionId: 's_kb_' + name, projectId: P, name, turns: [{ input: 'hello', reply: 'hi' }] })),
    },
  });
  const page = await openConsole(t, `/local/sessions/p/${P}`, 'zh');
  await page.waitForSelector('.cq-session-item[data-session-id="s_kb_Three"]');
  const stops = await tabUntil(page, (f) => f.cls.includes('cq-rich-input'));
  const inList = stops.filter((s) => s.cls.includes('cq-session-') && !s.cls.includes('cq-sessions-'));
  assertEqual(inList.length, 1, 'one stop in the chat list');

  // Back into the list: Down walks to the next chat, Enter opens it.
  await tabUntil(page, (f) => f.cls.includes('cq-session-item'), { key: 'Shift+Tab', limit: 12 });
  const first = await page.evaluate(() => document.activeElement?.dataset.sessionId);
  await page.keyboard.press('ArrowDown');
  const second = await page.evaluate(() => document.activeElement?.dataset.sessionId);
  assert(second && second !== first, `Down moves to another chat (${first} → ${second})`);
  await page.screenshot({ path: path.join(shots, 'chats-zh.png') });
  await page.keyboard.press('Enter');
  await page.waitForFunction((id) => decodeURIComponent(location.pathname).endsWith('/s/' + id), second);
});

test('terminals by keyboard: the list is one Tab stop, Enter opens one; its tab is maximised through its menu and restored by Escape', async (t) => {
  const { node } = t;
  const made = [];
  for (const label of ['kb-one', 'kb-two']) {
    const r = await node.request('POST', '/api/v1/terminals', { body: { label }, headers });
    assertEqual(r.status, 200, `terminal ${label}`);
    made.push(r.body.data.terminal.id);
  }
  const page = await openConsole(t, `/local/terminal/p/${P}`, 'en', { terminal: true });
  await page.waitForSelector(`.cq-term-row[data-terminal-id="${made[0]}"]`);
  await page.waitForSelector(`.cq-term-row[data-terminal-id="${made[1]}"]`);
  const inList = () => page.evaluate(() => !!document.activeElement?.closest('.cq-term-rows'));

  // One stop for the whole list: the next Tab leaves it.
  await tabUntil(page, (f) => f.cls.includes('cq-term-row-open'));
  await page.keyboard.press('Tab');
  assert(!(await inList()), 'Tab leaves the terminal list after one stop');
  await page.keyboard.press('Shift+Tab');
  assert(await inList(), 'Shift+Tab comes back to the list');
  // The arrows walk the rows; Enter opens the one reached in a tab.
  const rowOf = () => page.evaluate(() => document.activeElement?.closest('.cq-term-row')?.getAttribute('data-terminal-id'));
  const first = await rowOf();
  await page.keyboard.press('ArrowDown');
  const second = await rowOf();
  assert(second && second !== first, `Down moves to another terminal (${first} → ${second})`);
  assert((await focusInfo(page)).ring, 'the focused row shows its ring');
  await page.screenshot({ path: path.join(shots, 'terminals.png') });
  await page.keyboard.press('Enter');
  await page.waitForSelector(`.cq-tab.cq-tab-active[data-tab-id="t:${second}"]`);

  // On to the tab strip, a named list of tabs; its menu by Shift+F10 maximises the tab.
  await tabUntil(page, (f) => f.role === 'tab', { limit: 12 });
  assertEqual(await page.getAttribute('.cq-tabs', 'aria-label'), 'Open tabs', 'the strip has a name');
  await page.keyboard.press('Shift+F10');
  await page.waitForSelector('.cq-tab-menu');
  const item = await focusInfo(page);
  assert(item.role === 'menuitem' && item.ring, `the menu holds the focus, shown (${JSON.stringify(item)})`);
  assertEqual(item.name, 'Maximize', 'maximise comes first');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.cq-tabs', { state: 'detached' });
  assert(await page.evaluate(() => document.activeElement?.classList.contains('cq-tab-restore')), 'the focus moves to the restore button');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.cq-tabs');
  await page.waitForFunction((id) => document.activeElement?.dataset?.tabId === id, `t:${second}`);
});

test('the workspace by keyboard alone: the top bar without a dead stop, the view tabs by arrows, a device opened by its card', async ({ browser, until }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const b = await browser({ viewport: { width: 1280, height: 860 } });
    const session = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(SEED_USERS.alice.id), account: SEED_USERS.alice.email });
    await b.context.addInitScript((s) => {
      if (!location.protocol.startsWith('http')) return;
      localStorage.setItem('vyagent.portal.account', s);
      localStorage.setItem('vyagent.portal.lang', 'en');
      localStorage.setItem('vyagent.portal.wsTab', 'tasks');
    }, session);
    const page = await b.newPage();
    await page.goto(hub.url + '/workspace');
    await page.waitForSelector('#ws-tab-tasks[aria-selected="true"]');
    await page.waitForSelector('.rt-dot.on');

    // Along the top bar to the view tabs; the realtime dot, which does nothing, is no stop.
    const stops = await tabUntil(page, (f) => f.role === 'tab');
    assert(!stops.some((s) => s.cls.includes('rt-dot')), 'the realtime dot takes no focus');
    assert(stops.some((s) => s.cls.includes('account-trigger')), 'the account button is on the way');
    // The arrows choose the devices view; Tab goes on to a device card's own button, Enter opens it.
    while ((await page.evaluate(() => document.activeElement?.id)) !== 'ws-tab-nodes') await page.keyboard.press('ArrowLeft');
    await page.waitForSelector('#ws-panel-nodes .ws-card');
    const card = await tabUntil(page, (f) => f.cls.includes('ws-card-open'));
    const id = await page.evaluate(() => document.activeElement?.closest('.ws-card')?.querySelector('.ws-card-sub .mono')?.textContent);
    assert(card.length > 0 && id, 'a device card reached');
    await page.screenshot({ path: path.join(shots, 'device-card.png') });
    await page.keyboard.press('Enter');
    await until('the device page', async () => page.evaluate((n) => location.pathname.endsWith('/nodes/' + n), id));
    await page.waitForSelector('[data-page="remoteNode"]');
  } finally {
    await hub.stop();
  }
});

// What a user hears and reads in each language, from its dictionary.
const SAID = {
  en: { untracked: 'Untracked', stage: 'Stage plants.md' },
  zh: { untracked: '未跟踪', stage: '暂存 plants.md' },
};

for (const lang of ['en', 'zh']) {
  test(`the git panel by keyboard alone (${lang}): its changes one Tab stop, Enter opens a diff, Space stages and unstages`, async (t) => {
    const { node, until } = t;
    const repo = makeWorkspace();
    const id = 'kbgit' + lang;
    try {
      await node.request('POST', '/__standin/seed', { body: { projects: [{ id, name: 'Keyboard git', workspaceRoot: repo }] } });
      const page = await openConsole(t, `/local/git/p/${id}`, lang, { git: true });
      await page.waitForSelector('.cq-git-row[data-file="plants.md"]');
      const inList = () => page.evaluate(() => !!document.activeElement?.closest('.cq-git-rows'));
      const focusedFile = () => page.evaluate(() => document.activeElement?.closest('.cq-git-row')?.getAttribute('data-file'));
      const indexed = () => execFileSync('git', ['status', '--porcelain', '--', 'plants.md'], { cwd: repo, encoding: 'utf8' }).trim();

      // Tab from the page's start reaches the list, every stop showing its focus; one more Tab leaves it.
      await tabUntil(page, (f) => f.cls.includes('cq-git-open'));
      await page.keyboard.press('Tab');
      assert(!(await inList()), 'Tab leaves the list of changes after one stop');
      await page.keyboard.press('Shift+Tab');
      assert(await inList(), 'Shift+Tab comes back to the list');

      // The arrows walk the files; the status letters are read as a word of the user's language.
      await page.keyboard.press('Home');
      const first = await focusedFile();
      await page.keyboard.press('End');
      assertEqual(await focusedFile(), 'plants.md', 'End reaches the last file');
      assert(first && first !== 'plants.md', `Home and End reach both ends (${first})`);
      assertEqual(await page.getAttribute('.cq-git-row[data-file="plants.md"] .cq-git-code', 'aria-label'), SAID[lang].untracked, 'the status in words');

      // Space stages the new file in the repository and again unstages it; the focus stays on it, shown.
      await page.keyboard.press(' ');
      await page.waitForSelector('.cq-git-row[data-file="plants.md"][data-status="A "]');
      assertEqual(indexed(), 'A  plants.md', 'staged in the repository');
      await page.waitForSelector('[data-testid="git-panel"]:not([data-busy])');
      assertEqual(await focusedFile(), 'plants.md', 'the focus stays on the staged file');
      assert((await focusInfo(page)).ring, 'the focused file shows its ring');
      await page.keyboard.press(' ');
      await page.waitForSelector('.cq-git-row[data-file="plants.md"][data-status="??"]');
      assertEqual(indexed(), '?? plants.md', 'unstaged in the repository');
      await page.waitForSelector('[data-testid="git-panel"]:not([data-busy])');

      // Right reaches the row's buttons, each named with its file.
      await page.keyboard.press('ArrowRight');
      const button = await focusInfo(page);
      assert(button.ring && button.name === SAID[lang].stage, `the stage button, named and shown (${JSON.stringify(button)})`);
      await page.keyboard.press('ArrowLeft');

      // Enter opens the file's diff in a tab; the list marks the file.
      await page.screenshot({ path: path.join(shots, `git-${lang}.png`) });
      await page.keyboard.press('Enter');
      await page.waitForSelector('.cq-tab.cq-tab-active[data-tab-id="d:plants.md"]');
      await page.waitForSelector('[data-testid="git-diff-view"]:visible .cq-diff-add');
      await page.waitForSelector('.cq-git-row-active[data-file="plants.md"]');
      await until('the focus still in the list', inList);
    } finally {
      fs.rmSync(repo, { recursive: true, force: true });
    }
  });

  test(`the sign-in, Settings and Admin tab rows by keyboard alone (${lang}): one Tab stop, the arrows, Home and End choose a tab`, async ({ browser }) => {
    const hub = await startStandinHub({ staticDir: dist });
    try {
      /** A page signed in as `who`, or signed out without one. */
      const open = async (who) => {
        const b = await browser({ viewport: { width: 1280, height: 860 } });
        const session = who && JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(SEED_USERS[who].id), account: SEED_USERS[who].email });
        await b.context.addInitScript(
          ([s, l]) => {
            if (!location.protocol.startsWith('http')) return;
            if (s) localStorage.setItem('vyagent.portal.account', s);
            localStorage.setItem('vyagent.portal.lang', l);
            localStorage.setItem('vyagent.portal.theme', 'light');
          },
          [session, lang],
        );
        return b.newPage();
      };
      /** Presses `key` on the focused tab: `selected` is then chosen, holds the focus and shows it. */
      const step = async (page, key, selected, shown) => {
        await page.keyboard.press(key);
        await page.waitForSelector(shown);
        const focused = await page.evaluate(() => ({ selected: document.activeElement?.getAttribute('aria-selected'), tab: document.activeElement?.id }));
        assertEqual(focused, { selected: 'true', tab: selected }, `${key} chooses ${selected} and moves the focus there`);
        assert((await focusInfo(page)).ring, `${selected} shows its focus`);
      };

      // Signed out: the sign-in and sign-up forms, each named by its tab.
      const guest = await open(null);
      await guest.goto(hub.url + '/login');
      await guest.waitForSelector('[data-page="login"]');
      await tabUntil(guest, (f) => f.role === 'tab');
      assertEqual(await guest.evaluate(() => document.activeElement?.id), 'login-tab-login', 'Tab lands on the selected tab');
      await step(guest, 'ArrowRight', 'login-tab-register', '#login-panel[aria-labelledby="login-tab-register"] input[name="nickname"]');
      await step(guest, 'ArrowRight', 'login-tab-login', '#login-panel[aria-labelledby="login-tab-login"] .login-forgot');
      await step(guest, 'End', 'login-tab-register', '#login-panel[aria-labelledby="login-tab-register"] input[name="nickname"]');
      await guest.screenshot({ path: path.join(shots, `login-tabs-${lang}.png`) });
      await step(guest, 'Home', 'login-tab-login', '#login-panel[aria-labelledby="login-tab-login"] .login-forgot');
      await guest.keyboard.press('Tab');
      assert(await guest.evaluate(() => document.activeElement?.getAttribute('role') !== 'tab'), 'Tab leaves the row after one stop');

      const alice = await open('alice');
      await alice.goto(hub.url + '/settings/password');
      await alice.waitForSelector('[data-page="settings"][data-tab="password"]');
      await tabUntil(alice, (f) => f.role === 'tab');
      assertEqual(await alice.evaluate(() => document.activeElement?.id), 'settings-tab-password', 'Tab lands on the selected tab');
      await step(alice, 'ArrowRight', 'settings-tab-notify', '[data-page="settings"][data-tab="notify"]');
      await step(alice, 'Home', 'settings-tab-account', '[data-page="settings"][data-tab="account"]');
      await step(alice, 'ArrowLeft', 'settings-tab-api', '[data-page="settings"][data-tab="api"]');
      await alice.screenshot({ path: path.join(shots, `settings-tabs-${lang}.png`) });
      await step(alice, 'ArrowRight', 'settings-tab-account', '[data-page="settings"][data-tab="account"]');
      await alice.keyboard.press('Tab');
      assert(await alice.evaluate(() => document.activeElement?.getAttribute('role') !== 'tab'), 'Tab leaves the row after one stop');

      const admin = await open('admin');
      await admin.goto(hub.url + '/admin');
      await admin.waitForSelector('[data-page="admin"] [data-tile="users"]');
      await tabUntil(admin, (f) => f.role === 'tab');
      assertEqual(await admin.evaluate(() => document.activeElement?.id), 'admin-tab-overview', 'Tab lands on the selected tab');
      await step(admin, 'ArrowRight', 'admin-tab-users', '#admin-tab-users[aria-selected="true"]');
      assertEqual(await admin.evaluate(() => location.pathname), '/admin/users', 'the users tab is shown');
      await step(admin, 'End', 'admin-tab-site', '#admin-tab-site[aria-selected="true"]');
      await admin.screenshot({ path: path.join(shots, `admin-tabs-${lang}.png`) });
      await step(admin, 'ArrowRight', 'admin-tab-overview', '#admin-tab-overview[aria-selected="true"]');
      assertEqual(await admin.evaluate(() => location.pathname), '/admin', 'back to the overview');
    } finally {
      await hub.stop();
    }
  });
}
