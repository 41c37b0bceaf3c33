// axe-core on the screens a user meets, light and dark: sign-in, workspace (with its devices, projects and
// a schedule editor), settings, usage, jobs, admin and its reports served by a stand-in Hub; the desktop's
// welcome page, agent console and node settings, file tree with the code editor, git panel (with changed
// files) and terminal against the stand-in node. No serious or critical fault, one h1 and one main
// landmark on each, headings in order, and no name read twice or missing (see a11y.mjs). Colour contrast
// has a test of its own.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { axeFaults, setTheme } from './a11y.mjs';
import { test } from './harness.mjs';
import { makeWorkspace } from './screens.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const P = 'a11yproj';
const shots = path.resolve(here, '../test-results/a11y');
fs.mkdirSync(shots, { recursive: true });


/** Runs axe on the page in both themes; the faults, each prefixed with the screen and theme. */
async function check(page, screen) {
  const out = [];
  for (const dark of [false, true]) {
    await setTheme(page, dark);
    await page.screenshot({ path: path.join(shots, `${screen.replace(/[^a-z]+/g, '-')}-${dark ? 'dark' : 'light'}.png`) });
    for (const line of await axeFaults(page, { skip: ['color-contrast'] })) out.push(`${screen} (${dark ? 'dark' : 'light'}): ${line}`);
  }
  await setTheme(page, false);
  return out;
}

async function hubScreens(browser, hub) {
  const faults = [];
  const open = async (who) => {
    const b = await browser({ viewport: { width: 1280, height: 860 } });
    const session = who ? JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor(SEED_USERS[who].id), account: SEED_USERS[who].email }) : null;
    await b.context.addInitScript((s) => {
      if (!location.protocol.startsWith('http')) return;
      if (s) localStorage.setItem('vyagent.portal.account', s);
      localStorage.setItem('vyagent.portal.lang', 'en');
    }, session);
    const page = await b.newPage();
    return page;
  };
  const visit = async (page, route, ready, name) => {
    await page.goto(hub.url + route);
    await page.waitForSelector(ready);
    await page.waitForSelector('#vy-boot', { state: 'detached' });
    faults.push(...(await check(page, name)));
  };

  const guest = await open(null);
  await visit(guest, '/login', 'input[type="password"], input[name="password"], .login-card', 'sign-in');

  const alice = await open('alice');
  await visit(alice, '/workspace', '[data-page="workspace"] .ws-tabs', 'workspace');
  await alice.click('#ws-tab-nodes');
  await alice.waitForSelector('#ws-panel-nodes .ws-card');
  faults.push(...(await check(alice, 'workspace devices')));
  await alice.click('#ws-tab-projects');
  await alice.waitForSelector('#ws-panel-projects .ws-projects-row[data-project]');
  faults.push(...(await check(alice, 'workspace projects')));
  await alice.click('#ws-tab-schedules');
  await alice.click('#ws-panel-schedules .card-extra button >> text=New scheduled task');
  await alice.waitForSelector('.cq-modal.sched-editor');
  faults.push(...(await check(alice, 'schedule editor')));
  await visit(alice, '/settings', '[data-page="settings"]', 'settings');
  await visit(alice, '/settings/usage', '[data-page="settings"]', 'usage');
  await visit(alice, '/jobs', '[data-page="jobs"] .sched-item', 'jobs');

  const admin = await open('admin');
  await visit(admin, '/admin', '[data-page="admin"]', 'admin');
  await visit(admin, '/admin/users', '[data-page="admin"]', 'admin users');
  await visit(admin, '/admin/reports', '[data-page="admin"] .admin-report', 'admin reports');
  return faults;
}

async function desktopScreens(browser, baseUrl, node) {
  const faults = [];
  const b = await browser({ viewport: { width: 1280, height: 860 } });
  await b.context.addInitScript((g) => {
    Object.assign(window, g);
    try {
      localStorage.setItem('vyagent.portal.lang', 'en');
      localStorage.setItem('vyagent.console.panels:local', JSON.stringify({ git: true, terminal: true }));
    } catch {
      // frames without storage of their own
    }
  }, { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  const visit = async (route, ready, name) => {
    await page.goto(baseUrl + route);
    await page.waitForSelector('#vy-boot', { state: 'detached' });
    await page.waitForSelector(ready);
    faults.push(...(await check(page, name)));
  };
  await visit('/welcome', 'h1, main, button', 'desktop welcome');
  await visit(`/local/sessions/p/${P}`, '.cq-rich-input', 'console');
  // The node's settings, from the provider select's own entry.
  await page.selectOption('.cq-provider-select', '__open_llm_settings__');
  await page.waitForSelector('[data-testid="node-settings"] .cq-ns-nav');
  faults.push(...(await check(page, 'node settings')));
  await visit(`/local/files/p/${P}/f/src/main.ts`, '.ft-row[data-path="src/main.ts"]', 'file tree + editor');
  await page.waitForSelector('.cq-code-input');
  faults.push(...(await check(page, 'file tree + editor (editor loaded)')));
  await visit(`/local/git/p/${P}`, '[data-testid="git-panel"] .cq-git-row', 'git');
  await visit(`/local/terminal/p/${P}`, '[data-testid="terminals-panel"]', 'terminal list');
  await page.click('[data-action="new-terminal"]');
  await page.waitForSelector('[data-testid="terminal-view"][data-state="ready"] .xterm-rows');
  faults.push(...(await check(page, 'terminal')));
  return faults;
}

// Two tests, the Hub's screens and the desktop's: each visits many screens and runs axe twice on each.
test('axe-core on the Hub screens: no serious fault, an h1 and a main landmark on each, light and dark', async ({ browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const faults = await hubScreens(browser, hub);
    if (faults.length) throw new Error(`${faults.length} accessibility faults:\n${faults.join('\n')}`);
  } finally {
    await hub.stop();
  }
});

test('axe-core on the desktop screens: no serious fault, an h1 and a main landmark on each, light and dark', async ({ baseUrl, node, browser }) => {
  const repo = makeWorkspace();
  try {
    await node.request('POST', '/__standin/seed', { body: { projects: [{ id: P, name: 'Planner', workspaceRoot: repo }] } });
    const faults = await desktopScreens(browser, baseUrl, node);
    if (faults.length) throw new Error(`${faults.length} accessibility faults:\n${faults.join('\n')}`);
  } finally {
    fs.rmSync(repo, { recursive: true, force: true });
  }
});
