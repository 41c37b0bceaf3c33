// The git panel and the terminals against the stand-in node, which runs real git in a repository of its
// own and a real shell in a pseudo-terminal: a change staged, committed and found in the history, a
// branch checked out, a terminal that runs echo, gets a character whose bytes come in two pieces and
// tells the node its new size. Screenshots go to test-results/git/ for a person to look at.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const P = 'gitproj';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/git');
fs.mkdirSync(shots, { recursive: true });

const git = (cwd, ...args) => execFileSync('git', args, { cwd, encoding: 'utf8', env: { ...process.env, GIT_AUTHOR_NAME: 'E2E', GIT_AUTHOR_EMAIL: 'e2e@localhost', GIT_COMMITTER_NAME: 'E2E', GIT_COMMITTER_EMAIL: 'e2e@localhost' } }).trim();

function makeRepo() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-e2e-git-'));
  git(dir, 'init', '-q', '-b', 'main');
  fs.writeFileSync(path.join(dir, 'calc.js'), 'export const sum = (a, b) => a + b;\nexport const name = "calc";\n');
  git(dir, 'add', '-A');
  git(dir, 'commit', '-q', '-m', 'initial');
  git(dir, 'branch', 'topic');
  // Work in progress: one line changed by a single operator, one new file.
  fs.writeFileSync(path.join(dir, 'calc.js'), 'export const sum = (a, b) => a - b;\nexport const name = "calc";\n');
  fs.writeFileSync(path.join(dir, 'notes.md'), '# Notes\n<b>not markup</b>\n');
  return dir;
}

const xtermText = (page) => page.$eval('[data-testid="terminal-view"] .xterm-rows', (el) => [...el.children].map((row) => row.textContent.replace(/\u00a0/g, ' ')).join('\n'));

test('git panel and terminals against a real repository and shell', async (t) => {
  const { node, until, baseUrl } = t;
  const repo = makeRepo();
  try {
    await node.request('POST', '/__standin/seed', { body: { projects: [{ id: P, name: 'Git project', workspaceRoot: repo }] } });
    const headers = { 'X-Project-Id': P };
    const b = await t.browser({ viewport: { width: 1180, height: 820 } });
    const globals = { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey };
    await b.context.addInitScript((g) => {
      Object.assign(window, g);
      try {
        if (!localStorage.getItem('vyagent.console.panels:local')) localStorage.setItem('vyagent.console.panels:local', JSON.stringify({ git: true, terminal: true }));
      } catch {
        // frames without storage of their own
      }
    }, globals);
    const page = await b.newPage();
    try {
    await page.goto(`${baseUrl}/local/git/p/${P}`);
    await page.waitForSelector('#vy-boot', { state: 'detached' });
    await page.waitForSelector('[data-testid="git-panel"] .cq-git-row[data-file="notes.md"]');
    assertEqual(await page.$$eval('.cq-git-row', (rows) => rows.map((r) => [r.dataset.file, r.dataset.status])), [['calc.js', ' M'], ['notes.md', '??']], 'status');
    await until('the branch', async () => (await page.textContent('[data-testid="git-branch"]')) === 'main');

    // The diff tab: side by side, the changed operator marked on both sides and nothing else.
    await page.click('.cq-git-row[data-file="calc.js"]');
    await page.waitForSelector('[data-testid="git-diff-view"] .cq-diff-split-row');
    assertEqual(await page.$$eval('[data-testid="git-diff-view"] .cq-diff-mark', (m) => m.map((x) => x.textContent)), ['+', '-'], 'marks');
    assert(await page.$('.cq-git-row-active[data-file="calc.js"]'), 'the open file is marked in the list');
    await page.screenshot({ path: path.join(shots, 'diff-split-light.png') });
    await page.click('[data-testid="git-diff-view"] [data-layout="inline"]');
    await page.waitForSelector('[data-testid="git-diff-view"] .cq-diff-unified .cq-diff-del');

    // A new file's text is shown as text.
    await page.click('.cq-git-row[data-file="notes.md"]');
    await page.waitForSelector('[data-testid="git-diff-view"]:visible .cq-diff-add');
    assert((await page.textContent('[data-testid="git-diff-view"]:visible')).includes('<b>not markup</b>'), 'markup shown as text');

    // Stage one file: real git sees it in the index.
    await page.click('.cq-git-row[data-file="notes.md"] [data-action="stage"]');
    await page.waitForSelector('.cq-git-row[data-file="notes.md"][data-status="A "]');
    // Commit with the agent's message: the stand-in writes one from the staged files.
    await page.click('[data-action="ai-message"]');
    await until('a written message', async () => (await page.inputValue('[data-testid="git-message"]')) === 'Update notes.md');
    await page.fill('[data-testid="git-message"]', 'Add notes');
    await page.click('[data-action="commit"]');
    await until('the message cleared', async () => (await page.inputValue('[data-testid="git-message"]')) === '');
    await page.waitForSelector('.cq-git-row[data-file="notes.md"]', { state: 'detached' });
    assertEqual(git(repo, 'log', '-1', '--format=%s'), 'Add notes', 'the commit in the repository');
    await page.click('[data-tab="history"]');
    await page.waitForSelector('.cq-git-commit-row');
    assertEqual(await page.$$eval('.cq-git-commit-row .cq-git-subject', (r) => r.map((x) => x.textContent)), ['Add notes', 'initial'], 'history');
    const logCall = (await node.request('GET', '/__standin/requests')).body.data.find((r) => r.path.startsWith('/api/v1/git/log'));
    assertEqual(logCall?.query.max, '60', 'history of 60');
    await page.click('.cq-git-commit-row:first-child');
    await page.waitForSelector('[data-testid="commit-view"] .cq-commit-file[data-file="notes.md"]');
    assert((await page.textContent('[data-testid="commit-view"] .cq-commit-file[data-file="notes.md"]')).includes('Added'), 'commit file status');
    await page.screenshot({ path: path.join(shots, 'commit-light.png') });

    // Check out the other branch after confirming; the uncommitted change to calc.js goes along.
    await page.click('[data-testid="git-branch"]');
    await page.click('[data-testid="git-refs"] [data-ref="topic"]');
    await page.click('.cq-modal-confirm .modal-actions .cq-primary');
    await until('on topic', async () => (await page.textContent('[data-testid="git-branch"]')) === 'topic');
    assertEqual(git(repo, 'branch', '--show-current'), 'topic', 'the repository is on topic');

    // Dark, then the narrow window.
    await page.evaluate(() => {
      localStorage.setItem('vyagent.portal.theme', 'dark');
    });
    await page.reload();
    await page.waitForSelector('[data-testid="git-panel"] .cq-git-row');
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    await page.click('.cq-git-row[data-file="calc.js"]');
    await page.waitForSelector('[data-testid="git-diff-view"]:visible .cq-diff-mark');
    await page.screenshot({ path: path.join(shots, 'diff-split-dark.png') });
    await page.setViewportSize({ width: 980, height: 760 });
    await page.screenshot({ path: path.join(shots, 'diff-980-dark.png') });

    // Terminals: a new one opens in its tab.
    await page.setViewportSize({ width: 1180, height: 820 });
    await page.click('.cq-rail-btn[data-panel="terminal"]');
    await page.waitForSelector('[data-testid="terminals-panel"]');
    await page.click('[data-action="new-terminal"]');
    await page.waitForSelector('[data-testid="terminal-view"][data-state="ready"] .xterm-rows');
    const [term] = (await node.request('GET', '/api/v1/terminals', { headers })).body.data.terminals;
    await until('the first size on the node', async () => {
      const listed = (await node.request('GET', '/api/v1/terminals', { headers })).body.data.terminals[0];
      return listed.cols > 0 && listed.cols !== 80;
    });
    await until('the shell prompt', async () => (await xtermText(page)).includes('vy-e2e-git-'));
    await page.click('[data-testid="terminal-host"]');
    await page.keyboard.type('echo hello-$((6*7))');
    await page.keyboard.press('Enter');
    await until('echo ran', async () => (await xtermText(page)).includes('hello-42'));
    // The three bytes of 你 leave the shell in two writes and reach the page in two records.
    await page.keyboard.type("printf '\\344\\275'; sleep 0.4; printf '\\240 ok\\n'");
    await page.keyboard.press('Enter');
    await until('the split character whole', async () => (await xtermText(page)).includes('你 ok'));
    assert(!(await xtermText(page)).includes('\ufffd'), 'no replacement character');
    await page.screenshot({ path: path.join(shots, 'terminal-dark.png') });

    // A narrower window: the node gets the new size and the shell sees it.
    const before = (await node.request('GET', '/api/v1/terminals', { headers })).body.data.terminals[0];
    await page.setViewportSize({ width: 980, height: 600 });
    const after = await until('the new size on the node', async () => {
      const listed = (await node.request('GET', '/api/v1/terminals', { headers })).body.data.terminals[0];
      return listed.cols < before.cols && listed.rows < before.rows ? listed : null;
    });
    await page.keyboard.type('stty size');
    await page.keyboard.press('Enter');
    await until('the shell sees the size', async () => (await xtermText(page)).includes(`${after.rows} ${after.cols}`));
    await page.screenshot({ path: path.join(shots, 'terminal-980-dark.png') });

    // Asking the agent about the output starts a chat with the terminal's lines and the question.
    await page.click('.cq-tab-content:not([hidden]) [data-action="ask-ai"]');
    await page.fill('.cq-modal-prompt textarea', '尺寸对吗？');
    await page.click('.cq-modal-prompt [data-action="ask"]');
    await page.waitForSelector('.cq-tab-content:not([hidden]) [data-testid="chat-view"] .cq-row-user');
    const chatId = await page.$eval('.cq-tab-active', (el) => el.getAttribute('data-tab-id').slice(2));
    const events = (await node.request('GET', `/api/v1/sessions/${chatId}/events`, { headers })).body.data.events;
    const asked = events.find((e) => e.type === 'turn_start')?.data?.input ?? '';
    assert(asked.startsWith('I saw the following output in the console terminal “Terminal 1” (it may be out of date):\n\n~~~\n') && asked.includes('hello-42') && asked.endsWith('~~~\n\nQuestion: 尺寸对吗？'), `question: ${asked}`);
    await page.click('.cq-tab[data-tab-id="t:' + term.id + '"]');

    // Light theme and the history of the terminal's commands.
    await page.evaluate(() => localStorage.setItem('vyagent.portal.theme', 'light'));
    await page.reload();
    await page.waitForSelector('[data-testid="terminals-panel"] .cq-term-row');
    await page.click(`.cq-term-row[data-terminal-id="${term.id}"] [data-action="history"]`);
    await page.waitForSelector('[data-testid="terminal-history"] .cq-term-history-cmd');
    assert((await page.textContent('[data-testid="terminal-history"]')).includes('echo hello-$((6*7))'), 'history lists the command');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid="terminal-view"][data-state="ready"] .xterm-rows');
    await until('the replay', async () => (await xtermText(page)).includes('hello-42'));
    await page.screenshot({ path: path.join(shots, 'terminal-light.png') });

    // A node without pseudo-terminals: the view edits the line itself and sends it whole.
    await node.request('POST', '/__standin/config', { body: { terminals: 'lines' } });
    try {
      await page.click('[data-action="new-terminal"]');
      await page.waitForSelector('[data-testid="terminal-view"]:visible[data-state="ready"] .xterm-rows');
      // The new terminal's tab comes to the front a moment after the old view was ready: until then there may be
      // no visible rows, which reads as no text yet.
      const visibleText = () =>
        page.$$eval('.cq-tab-content:not([hidden]) .xterm-rows', (els) => (els[0] ? [...els[0].children].map((r) => r.textContent.replace(/\u00a0/g, ' ')).join('\n') : ''));
      const prompt = path.basename(path.dirname(repo)) + '/' + path.basename(repo) + ' $ ';
      // The emulator's rows leave out trailing blanks.
      await until('the line prompt', async () => (await visibleText()).includes(prompt.trimEnd()));
      await page.click('.cq-tab-content:not([hidden]) [data-testid="terminal-host"]');
      await page.keyboard.press('Backspace');
      await page.keyboard.type('echo 线-$((1+1))');
      await page.keyboard.press('Enter');
      await until('the line ran', async () => (await visibleText()).includes('线-2'));
      assert((await visibleText()).startsWith(prompt + 'echo 线-$((1+1))'), 'backspace on an empty line kept the prompt');
    } finally {
      await node.request('POST', '/__standin/config', { body: { terminals: 'ok' } });
    }

    // Narrow: the panel alone.
    await page.setViewportSize({ width: 390, height: 760 });
    await page.goto(`${baseUrl}/local/git/p/${P}/d/calc.js`);
    await page.waitForSelector('[data-testid="git-diff-view"]:visible .cq-diff-mark');
    await page.screenshot({ path: path.join(shots, 'diff-390-light.png') });

      // A chat's changes: the agent writes a file in one turn; the panel shows the turn, its diff, and
      // restores the file as it was before.
      await page.setViewportSize({ width: 1180, height: 820 });
      const sessionId = (await node.request('POST', '/api/v1/sessions', { body: { mode: 'auto' }, headers })).body.data.sessionId;
      await node.request('POST', `/api/v1/sessions/${sessionId}/turns`, { body: { input: '写个笔记 [write] [noask]' }, headers });
      const changed = await until('the turn changed a file', async () => {
        const turns = (await node.request('GET', `/api/v1/sessions/${sessionId}/changes`, { headers })).body.data.turns;
        return turns?.length ? turns : null;
      });
      await page.goto(`${baseUrl}/local/changes/p/${P}/s/${sessionId}`);
      await page.waitForSelector(`[data-testid="changes-panel"] .cq-changes-turn[data-turn="${changed[0].turn}"]`);
      await page.click('.cq-changes-head');
      await page.waitForSelector('.cq-changes-body [data-testid="diff-view"] .cq-diff-add');
      await page.screenshot({ path: path.join(shots, 'changes-light.png') });
      assert(fs.existsSync(path.join(repo, 'standin-notes.md')), 'the agent wrote its file');
      await page.click('.cq-changes-body [data-action="restore"]');
      await page.click('.cq-modal-confirm .modal-actions .cq-danger');
      await page.waitForSelector('[data-testid="changes-result"]');
      assert((await page.textContent('[data-testid="changes-result"]')).includes('✅'), 'restore result');
      await until('the file restored', async () => !fs.existsSync(path.join(repo, 'standin-notes.md')));
    } catch (err) {
      // What the page showed when it went wrong, for the person reading the failure.
      await page.screenshot({ path: path.join(shots, 'failure.png') }).catch(() => {});
      throw err;
    }
  } finally {
    fs.rmSync(repo, { recursive: true, force: true });
  }
});
