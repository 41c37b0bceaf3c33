// The screens a user meets, as the browser tests of the whole interface walk them: the Hub's pages served
// by a stand-in Hub (signed out, as Alice and as the administrator) and the local console against the
// stand-in node with a small git workspace. Each screen is opened as a user would open it and handed to
// `visit(page, name)` once its data is on it.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { SEED_USERS } from '../../testing/standin-hub/index.js';

const SESSION_KEY = 'vyagent.portal.account';
const LANG_KEY = 'vyagent.portal.lang';
const THEME_KEY = 'vyagent.portal.theme';

const git = (cwd, ...args) =>
  execFileSync('git', args, { cwd, encoding: 'utf8', env: { ...process.env, GIT_AUTHOR_NAME: 'E2E', GIT_AUTHOR_EMAIL: 'e2e@localhost', GIT_COMMITTER_NAME: 'E2E', GIT_COMMITTER_EMAIL: 'e2e@localhost' } }).trim();

/** A workspace with history, a change and a few files: what the file tree, editor and git panel show. */
export function makeWorkspace() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-e2e-screens-'));
  git(dir, 'init', '-q', '-b', 'main');
  fs.mkdirSync(path.join(dir, 'src'));
  fs.writeFileSync(path.join(dir, 'src', 'main.ts'), '// Entry point\nexport const answer = 42;\nexport const name = "garden";\n');
  fs.writeFileSync(path.join(dir, 'readme.md'), '# Garden planner\n');
  git(dir, 'add', '-A');
  git(dir, 'commit', '-q', '-m', 'Start the planner');
  fs.writeFileSync(path.join(dir, 'readme.md'), '# Garden planner\n\nSpring beds.\n');
  fs.writeFileSync(path.join(dir, 'plants.md'), '- tomatoes\n');
  return dir;
}

/** Waits until nothing shown on the page says it is still loading (hidden panels keep their skeletons). */
async function settled(page) {
  await page.waitForFunction(() => ![...document.querySelectorAll('#vy-boot, [aria-busy="true"], .spinner')].some((el) => el.getClientRects().length > 0));
}

async function hubPage(browser, hub, { who, lang, viewport }) {
  const b = await browser({ viewport });
  const session = who ? JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(SEED_USERS[who].id), account: SEED_USERS[who].email }) : null;
  await b.context.addInitScript(
    ([keys, s, l]) => {
      if (!location.protocol.startsWith('http')) return;
      if (s) localStorage.setItem(keys.session, s);
      localStorage.setItem(keys.lang, l);
      if (!localStorage.getItem(keys.theme)) localStorage.setItem(keys.theme, 'light');
    },
    [{ session: SESSION_KEY, lang: LANG_KEY, theme: THEME_KEY }, session, lang],
  );
  const page = await b.newPage();
  page.setDefaultTimeout(20_000);
  return { b, page };
}

/** The Hub's screens: sign-in, workspace views, the top-up dialog, settings tabs, jobs, notifications, admin tabs. */
export async function walkHub({ browser, hub, lang, visit, viewport = { width: 1280, height: 900 } }) {
  const out = await hubPage(browser, hub, { who: null, lang, viewport });
  await out.page.goto(hub.url + '/');
  await out.page.waitForSelector('[data-page="login"]');
  await settled(out.page);
  await visit(out.page, 'sign-in');
  await out.b.close();

  const { b, page } = await hubPage(browser, hub, { who: 'alice', lang, viewport });
  await page.goto(hub.url + '/workspace');
  await page.waitForSelector('#ws-panel-tasks .ws-task-row');
  await settled(page);
  await visit(page, 'workspace-tasks');
  // The top-up dialog with an amount chosen, so that its pay button (filled green) is enabled.
  await page.click('.ws-vyai .btn-success');
  await page.click('.modal-topup .topup-preset');
  await page.waitForSelector('.modal-topup .topup-pay:not([disabled])');
  await visit(page, 'topup-dialog');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.modal-topup', { state: 'detached' });
  for (const [tab, ready] of [
    ['nodes', '#ws-panel-nodes .ws-card-name'],
    ['projects', '#ws-panel-projects .ws-projects-row[data-project]'],
    ['schedules', '#ws-panel-schedules .sched-item'],
  ]) {
    await page.click('#ws-tab-' + tab);
    await page.waitForSelector(ready);
    await settled(page);
    await visit(page, 'workspace-' + tab);
  }
  // The tabs are switched as a user does, by their buttons: one page load for all of them.
  await page.goto(hub.url + '/settings');
  for (const tab of ['account', 'preferences', 'password', 'notify', 'subscription', 'usage', 'api']) {
    await page.click(`.settings-tab[data-tab="${tab}"]`);
    await page.waitForSelector(`[data-page="settings"][data-tab="${tab}"]`);
    await settled(page);
    await visit(page, 'settings-' + tab);
  }
  await page.goto(hub.url + '/jobs');
  await page.waitForSelector('[data-page="jobs"] .sched-item');
  await settled(page);
  await visit(page, 'jobs');
  await page.goto(hub.url + '/notifications');
  await page.waitForSelector('[data-page="notifications"] .notif-item');
  await settled(page);
  await visit(page, 'notifications');
  await b.close();

  const admin = await hubPage(browser, hub, { who: 'admin', lang, viewport });
  await admin.page.goto(hub.url + '/admin');
  await admin.page.waitForSelector('[data-page="admin"] [data-tile="users"]');
  const tabs = ['overview', 'users', 'register', 'orders', 'audit', 'pricing', 'reports', 'site'];
  for (const [i, tab] of tabs.entries()) {
    const button = `.admin-tabs .admin-tab:nth-child(${i + 1})`;
    await admin.page.click(button);
    await admin.page.waitForSelector(`${button}[aria-selected="true"]`);
    await settled(admin.page);
    await visit(admin.page, 'admin-' + tab);
  }
  await admin.b.close();
}

/** The local console: a chat, the file tree with a file open, the git panel and a terminal. */
export async function walkConsole({ browser, node, baseUrl, lang, visit, projectId, viewport = { width: 1280, height: 860 } }) {
  const b = await browser({ viewport });
  await b.context.addInitScript(
    ([g, keys, l]) => {
      Object.assign(window, g);
      try {
        localStorage.setItem(keys.lang, l);
        // The git and terminal panels on the rail, as a user who has turned them on sees it.
        if (!localStorage.getItem('vyagent.console.panels:local')) localStorage.setItem('vyagent.console.panels:local', JSON.stringify({ git: true, terminal: true }));
        if (!localStorage.getItem(keys.theme)) localStorage.setItem(keys.theme, 'light');
      } catch {
        // frames without storage of their own
      }
    },
    [{ __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey }, { lang: LANG_KEY, theme: THEME_KEY }, lang],
  );
  const page = await b.newPage();
  page.setDefaultTimeout(20_000);
  const P = projectId;

  await page.goto(`${baseUrl}/local/sessions/p/${P}/s/s_plan`);
  await page.waitForSelector('[data-testid="chat-view"] >> text=The south beds.');
  await settled(page);
  await visit(page, 'console');

  await page.goto(`${baseUrl}/local/files/p/${P}/f/src/main.ts`);
  await page.waitForSelector('[data-testid="file-tree"] .ft-row[data-path="src"]');
  await page.waitForSelector('.cq-tab-content:not([hidden]) .fv-root');
  await settled(page);
  await visit(page, 'files-editor');

  await page.goto(`${baseUrl}/local/git/p/${P}`);
  await page.waitForSelector('[data-testid="git-panel"] .cq-git-row[data-file="plants.md"]');
  await settled(page);
  await visit(page, 'git');

  await page.click('.cq-rail-btn[data-panel="terminal"]');
  await page.waitForSelector('[data-testid="terminals-panel"]');
  await page.click('[data-action="new-terminal"]');
  await page.waitForSelector('[data-testid="terminal-view"][data-state="ready"] .xterm-rows');
  await settled(page);
  await visit(page, 'terminal');
  await b.close();
}

/** Seeds the stand-in node with an English project on `repo` and two chats, one waiting for an answer. */
export async function seedConsole(node, projectId, repo) {
  await node.request('POST', '/__standin/seed', {
    body: {
      projects: [{ id: projectId, name: 'Garden', workspaceRoot: repo }],
      sessions: [
        { projectId, sessionId: 's_plan', name: 'Plan the beds', turns: [{ input: 'Which beds get sun?', reply: 'The south beds.' }] },
        {
          projectId,
          sessionId: 's_ask',
          name: 'Water schedule',
          turns: [{ input: 'Make a watering plan', reply: 'Working on it.' }],
          approvals: [{ toolName: 'run_shell', reason: 'Runs a shell command', arguments: { command: 'ls -la' } }],
        },
      ],
    },
  });
}
