// The console, the node information dialog and the git panel in English, against the stand-in node with
// English data only: no Han character anywhere in the visible text, nor in the placeholders, tooltips
// and labels a user meets. A Chinese label that slipped past the dictionaries shows up here by the text
// and the element that holds it. Screenshots go to test-results/english/.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, screenshotThemes, test } from './harness.mjs';

const P = 'english';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/english');
fs.mkdirSync(shots, { recursive: true });

const git = (cwd, ...args) =>
  execFileSync('git', args, { cwd, encoding: 'utf8', env: { ...process.env, GIT_AUTHOR_NAME: 'E2E', GIT_AUTHOR_EMAIL: 'e2e@localhost', GIT_COMMITTER_NAME: 'E2E', GIT_COMMITTER_EMAIL: 'e2e@localhost' } }).trim();

function makeRepo() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-e2e-english-'));
  git(dir, 'init', '-q', '-b', 'main');
  fs.writeFileSync(path.join(dir, 'readme.md'), '# Garden planner\n');
  git(dir, 'add', '-A');
  git(dir, 'commit', '-q', '-m', 'Start the planner');
  fs.writeFileSync(path.join(dir, 'plants.md'), '- tomatoes\n');
  git(dir, 'add', '-A');
  git(dir, 'commit', '-q', '-m', 'List the plants');
  fs.writeFileSync(path.join(dir, 'readme.md'), '# Garden planner\n\nSpring beds.\n');
  return dir;
}

/**
 * Every piece of text a user can see in the page: the text of rendered elements, and the placeholders,
 * tooltips and accessible names of rendered elements. Each Han-bearing piece with where it sits.
 */
function hanOnPage(page) {
  return page.evaluate(() => {
    const HAN = /[\u3400-\u4dbf\u4e00-\u9fff]/;
    const found = [];
    const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
    const where = (el) => {
      const parts = [];
      for (let e = el; e && e !== document.body && parts.length < 4; e = e.parentElement) {
        parts.unshift(e.tagName.toLowerCase() + (e.className && typeof e.className === 'string' ? '.' + e.className.trim().split(/\s+/).join('.') : ''));
      }
      return parts.join(' > ');
    };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement;
      if (el && HAN.test(n.textContent) && !['SCRIPT', 'STYLE', 'NOSCRIPT'].includes(el.tagName) && shown(el)) found.push(`${where(el)}: ${n.textContent.trim()}`);
    }
    for (const el of document.body.querySelectorAll('[placeholder], [title], [aria-label], img[alt]')) {
      if (!shown(el)) continue;
      for (const attr of ['placeholder', 'title', 'aria-label', 'alt']) {
        const value = el.getAttribute(attr);
        if (value && HAN.test(value)) found.push(`${where(el)} [${attr}]: ${value}`);
      }
    }
    if (HAN.test(document.title)) found.push(`title: ${document.title}`);
    return found;
  });
}

async function expectNoHan(page, what) {
  const found = await hanOnPage(page);
  assertEqual(found, [], `Chinese in the English ${what}`);
}

test('English labels: console, node information and git panel show no Chinese', async (t) => {
  const { baseUrl, node, until } = t;
  const repo = makeRepo();
  try {
    // English data only: the stand-in's own Chinese sample chat goes, an English workspace comes.
    const defaults = (await node.request('GET', '/api/v1/projects')).body.data;
    for (const p of defaults) {
      const chats = (await node.request('GET', '/api/v1/sessions', { headers: { 'X-Project-Id': p.id } })).body.data;
      for (const c of chats) await node.request('DELETE', `/api/v1/sessions/${c.sessionId}`, { headers: { 'X-Project-Id': p.id } });
    }
    await node.request('POST', '/__standin/seed', {
      body: {
        projects: [{ id: P, name: 'Garden', workspaceRoot: repo }],
        sessions: [
          { projectId: P, sessionId: 's_plan', name: 'Plan the beds', turns: [{ input: 'Which beds get sun?', reply: 'The south beds.' }] },
          {
            projectId: P,
            sessionId: 's_ask',
            name: 'Water schedule',
            turns: [{ input: 'Make a watering plan', reply: 'Working on it.' }],
            approvals: [{ toolName: 'run_shell', reason: 'Runs a shell command', arguments: { command: 'ls -la' } }],
            questions: [{ kind: 'directory', question: 'Where should the plan go?', suggestedPath: 'plans', writable: true }],
          },
        ],
      },
    });

    const b = await t.browser({ viewport: { width: 1280, height: 860 } });
    await b.context.addInitScript((g) => {
      Object.assign(window, g);
      try {
        if (!localStorage.getItem('vyagent.console.panels:local')) localStorage.setItem('vyagent.console.panels:local', JSON.stringify({ git: true, terminal: true }));
      } catch {
        // frames without storage of their own
      }
    }, { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
    const page = await b.newPage();

    // The console on a chat waiting for an approval and an answer.
    await page.goto(`${baseUrl}/local/sessions/p/${P}/s/s_ask`);
    await page.waitForSelector('#vy-boot', { state: 'detached' });
    await page.waitForSelector('.cq-approval');
    await page.waitForSelector('.cq-question-path');
    assert((await page.textContent('.cq-question-path')).includes('plans (writable)'), 'the writable folder, in English');
    const approval = await page.textContent('[data-testid="chat-view"]');
    assert(approval.includes('🔧 Tool') && approval.includes('💬 Reason'), 'the approval rows, in English');
    await expectNoHan(page, 'console with an approval and a question');
    await page.screenshot({ path: path.join(shots, 'console-approval.png') });

    // The slash commands' palette and /help.
    await page.click('.cq-rich-input');
    await page.keyboard.type('/');
    await page.waitForSelector('.cq-slash-palette');
    assert((await page.textContent('.cq-slash-palette')).includes('Show the available commands'), 'slash command descriptions');
    await expectNoHan(page, 'slash command palette');
    await page.keyboard.press('Escape');
    await page.fill('.cq-rich-input', '');

    // Full screen, both ways.
    await page.goto(`${baseUrl}/local/sessions/p/${P}/s/s_plan`);
    await page.waitForSelector('[data-testid="chat-view"]');
    await until('the chat', async () => (await page.textContent('[data-testid="chat-view"]')).includes('The south beds.'));
    await expectNoHan(page, 'console on a finished chat');

    // The node information dialog: overview, then the monitor with the host's figures.
    await page.click('[data-action="node-info"]');
    await page.waitForSelector('[data-testid="node-info"][data-tab="overview"]');
    await page.waitForSelector('tr[data-session-id="s_plan"]');
    await expectNoHan(page, 'node information overview');
    await page.click('.cq-ni-tab[data-tab="monitor"]');
    await page.waitForSelector('[data-testid="node-monitor"]');
    await until('the host figures', async () => /\d+ cores?/.test(await page.textContent('[data-testid="node-monitor"]')));
    const monitor = await page.textContent('[data-testid="node-monitor"]');
    assert(/\d+ interfaces?/.test(monitor) && / h \d+ min/.test(monitor), `host figures in English: ${monitor.slice(0, 900)}`);
    assert((await page.textContent('.cq-ni-dialog .cq-modal-title')).includes('(Local)'), 'the local node marked in English');
    await expectNoHan(page, 'node monitor');
    await page.screenshot({ path: path.join(shots, 'node-monitor.png') });
    await page.keyboard.press('Escape');

    // The git panel: changes, history and a commit with its files' status words.
    await page.goto(`${baseUrl}/local/git/p/${P}`);
    await page.waitForSelector('[data-testid="git-panel"] .cq-git-row[data-file="readme.md"]');
    await expectNoHan(page, 'git changes');
    await page.click('[data-tab="history"]');
    await page.waitForSelector('.cq-git-commit-row');
    await page.click('.cq-git-commit-row:first-child');
    await page.waitForSelector('[data-testid="commit-view"] .cq-commit-file[data-file="plants.md"]');
    assert((await page.textContent('[data-testid="commit-view"] .cq-commit-file[data-file="plants.md"]')).includes('Added'), 'commit status word in English');
    await expectNoHan(page, 'git history and commit');
    await page.screenshot({ path: path.join(shots, 'git-commit.png') });

    // The terminals panel: a new terminal is named in English, and the retention field's unit too.
    await page.click('.cq-rail-btn[data-panel="terminal"]');
    await page.waitForSelector('[data-testid="terminals-panel"]');
    await page.click('[data-action="new-terminal"]');
    await until('the new terminal', async () => (await page.textContent('[data-testid="terminals-panel"]')).includes('Terminal 1'));
    await expectNoHan(page, 'terminals panel');
  } finally {
    fs.rmSync(repo, { recursive: true, force: true });
  }
});

test('Ctrl+K on this computer signed out: the palette finds a local chat; the quick switcher searches', async (t) => {
  const { baseUrl, node, until } = t;
  await node.request('POST', '/__standin/seed', {
    body: {
      projects: [{ id: P, name: 'Garden', workspaceRoot: os.tmpdir() }],
      sessions: [
        { projectId: P, sessionId: 's_roses', name: 'Prune the roses', turns: [{ input: 'When?', reply: 'In March.' }] },
        { projectId: P, sessionId: 's_seeds', name: 'Order seeds', turns: [{ input: 'Which?', reply: 'Beans.' }] },
      ],
    },
  });
  const b = await t.browser({ viewport: { width: 1280, height: 820 } });
  await b.context.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  await page.goto(`${baseUrl}/local/sessions/p/${P}/s/s_seeds`);
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  await page.waitForSelector('[data-testid="chat-view"]');

  // Help names the key; the key opens the palette with this computer's chats, signed out.
  await page.keyboard.press('Control+k');
  await page.waitForSelector('.cmdk-input:focus');
  await until('the local chats', async () => (await page.$$eval('.cmdk-title', (els) => els.map((e) => e.textContent))).includes('Prune the roses'));
  await page.keyboard.type('prune');
  await until('one chat left', async () => (await page.$$eval('.cmdk-item', (els) => els.length)) === 1);
  await screenshotThemes(page, shots, 'palette');
  await page.keyboard.press('Enter');
  await until('the chat opened', async () => new URL(page.url()).pathname === `/local/sessions/p/${P}/s/s_roses`);
  assert(!(await page.$('.cmdk')), 'the palette closed');

  // The quick switcher: a search field that takes the focus and finds a chat by a word of its name.
  await page.click('[data-action="switch"]');
  await page.waitForSelector('[data-testid="switcher-search"]:focus');
  await page.keyboard.type('seeds');
  await page.waitForSelector('[data-section="search"] [data-hit="chat"][data-session-id="s_seeds"]');
  await expectNoHan(page, 'quick switcher');
  await screenshotThemes(page, shots, 'switcher-search');
  await page.keyboard.press('Enter');
  await until('the other chat opened', async () => new URL(page.url()).pathname === `/local/sessions/p/${P}/s/s_seeds`);
});
