// The chat view against the stand-in node's scripted agent: a whole turn with an approval and a question
// answered by clicking, the failure path with its retry, an interruption, a stream that breaks in the
// middle of a reply, and the node's notifications on a page without a chat. Screenshots of the chat go to
// test-results/chat/ for a person to look at.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test, watchFor } from './harness.mjs';

const P = 'desktop';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/chat');
fs.mkdirSync(shots, { recursive: true });

const headers = { 'X-Project-Id': P };
const chatUrl = (baseUrl, sessionId) => `${baseUrl}/local/sessions/p/${encodeURIComponent(P)}/s/${encodeURIComponent(sessionId)}`;

async function newChat(node, mode) {
  const created = await node.request('POST', '/api/v1/sessions', { body: mode ? { mode } : {}, headers });
  return created.body.data.sessionId;
}

async function openChat({ baseUrl, node, browser }, sessionId, options = {}) {
  const b = await browser({ viewport: { width: 1100, height: 820 }, ...options });
  const globals = { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey };
  await b.context.addInitScript((g) => Object.assign(window, g), globals);
  const page = await b.newPage();
  await page.goto(chatUrl(baseUrl, sessionId));
  await page.waitForSelector('[data-testid="chat-view"]');
  await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  return { b, page };
}

async function send(page, text) {
  await page.fill('.cq-rich-input', text);
  await page.press('.cq-rich-input', 'Enter');
}

const rowKinds = (page) => page.$$eval('.cq-timeline .cq-row', (rows) => rows.map((r) => r.dataset.kind));

test('a whole turn: reply, approval and question answered by clicking, to-dos, completion', async (t) => {
  const { node, until } = t;
  const sessionId = await newChat(node);
  const { page } = await openChat(t, sessionId);

  await send(page, '整理一下工作区');
  await page.waitForSelector('[data-kind="pending"], .cq-row-user');
  await page.waitForSelector('.cq-runbar');
  await page.waitForSelector('.cq-approval [data-decision="once"]');
  const approvalTable = await page.textContent('.cq-approval-table');
  assert(approvalTable.includes('run_shell') && approvalTable.includes('ls -la'), `approval table: ${approvalTable}`);
  assertEqual(await page.$$eval('.cq-approval [data-decision]', (b) => b.map((x) => x.dataset.decision)), ['once', 'deny', 'always_tool', 'always_command'], 'decisions');
  // While the turn runs its tool rows stand behind the status bar.
  assertEqual(await page.$$('.cq-timeline [data-kind="tool"]').then((r) => r.length), 0, 'running detail hidden');
  await page.waitForSelector('[data-testid="todo-panel"] .cq-todo-item[data-status="in_progress"]');
  await page.screenshot({ path: path.join(shots, 'approval.png') });
  await page.click('.cq-approval [data-decision="once"]');
  await page.waitForSelector('.cq-approval', { state: 'detached' });

  await page.waitForSelector('.cq-question-options button');
  assertEqual(await page.$$eval('.cq-question-options button', (b) => b.map((x) => x.textContent)), ['是', '否'], 'options');
  await page.screenshot({ path: path.join(shots, 'question.png') });
  await page.click('.cq-question-options button:has-text("是")');

  await page.waitForSelector('.cq-row[data-kind="turnEnd"][data-status="completed"]');
  await page.waitForSelector('.cq-runbar', { state: 'detached' });
  await page.waitForSelector('[data-testid="todo-panel"] .cq-todo-item[data-status="done"]');
  assertEqual(await page.$$eval('.cq-todo-item', (i) => i.map((x) => x.dataset.status)), ['done', 'done', 'done'], 'to-dos');
  assertEqual(
    await rowKinds(page),
    ['user', 'assistant', 'tool', 'tool', 'tool', 'assistant', 'turnEnd'],
    'rows of the turn',
  );
  assertEqual(await page.$$eval('[data-kind="tool"]', (r) => r.map((x) => x.dataset.status)), ['ok', 'ok', 'ok'], 'tools');
  const reply = await page.$$eval('.cq-row[data-kind="assistant"] .cq-reply', (r) => r.at(-1)?.textContent ?? '');
  assert(reply.includes('收到你的回答「是」'), `closing reply: ${reply}`);
  assertEqual(await page.$$('[data-kind="pending"]').then((r) => r.length), 0, 'pending row gone');
  await page.screenshot({ path: path.join(shots, 'completed.png') });

  // A reload finds the same rows again.
  await page.reload();
  await page.waitForSelector('.cq-row[data-kind="turnEnd"]');
  assertEqual(await rowKinds(page), ['user', 'assistant', 'tool', 'tool', 'tool', 'assistant', 'turnEnd'], 'rows after reload');
  const state = (await node.request('GET', `/api/v1/sessions/${sessionId}/state`, { headers })).body.data;
  assertEqual([state.status, state.approvals.length, state.questions.length], ['completed', 0, 0], 'node state');
  await until('nothing left open', async () => (await page.$$('.cq-approvals, .cq-questions')).length === 0);
});

test('a failed turn shows its error and sends the message again from the retry button', async (t) => {
  const { node } = t;
  const sessionId = await newChat(node);
  const { page } = await openChat(t, sessionId);
  await send(page, '试试 [fail]');
  await page.waitForSelector('.cq-row[data-kind="notice"][data-code="llm_retry"]');
  await page.waitForSelector('.cq-row[data-kind="turnEnd"][data-status="error"]');
  const error = await page.textContent('.cq-row[data-kind="notice"][data-code="error"] .cq-notice-text');
  assert(error.includes('HTTP 500'), `error notice: ${error}`);
  await page.screenshot({ path: path.join(shots, 'error.png') });
  await page.click('.cq-row[data-code="error"] .cq-notice-actions .cq-primary');
  await page.waitForFunction(() => document.querySelectorAll('.cq-row[data-kind="turnEnd"][data-status="error"]').length === 2);
  const users = await page.$$eval('.cq-row[data-kind="user"] .cq-user-text', (r) => r.map((x) => x.textContent));
  assertEqual(users, ['试试 [fail]', '试试 [fail]'], 'the message went again');
});

test('stopping a running turn, then continuing it', async (t) => {
  const { node } = t;
  const sessionId = await newChat(node, 'auto');
  const { page } = await openChat(t, sessionId);
  await send(page, '慢慢做 [slow] [noask]');
  await page.waitForSelector('[data-action="interrupt"]');
  await page.click('[data-action="interrupt"]');
  await page.waitForSelector('.cq-row[data-kind="notice"][data-code="interrupted"]');
  await page.waitForSelector('.cq-row[data-kind="turnEnd"][data-status="interrupted"]');
  await page.waitForSelector('[data-action="interrupt"]', { state: 'detached' });
  // Continue is a button only while the agent waits; after an interruption it is the command.
  await send(page, '/resume');
  await page.waitForFunction(() => document.querySelectorAll('.cq-row[data-kind="turnEnd"][data-status="completed"]').length === 1);
});

test('a background shell task shows while it runs and stops from its panel', async (t) => {
  const { node, until } = t;
  const sessionId = await newChat(node, 'auto');
  const { page } = await openChat(t, sessionId);
  await send(page, '后台跑一下 [bg] [noask]');
  await page.waitForSelector('.cq-shell-head');
  await page.click('.cq-shell-head');
  await page.waitForSelector('.cq-shell-task');
  assertEqual(await page.textContent('.cq-shell-cmd'), 'sleep 30', 'the command');
  await page.waitForSelector('.cq-row[data-kind="turnEnd"]');
  await page.screenshot({ path: path.join(shots, 'shell-task.png') });
  await page.click('.cq-shell-task button');
  await page.waitForSelector('.cq-shell-tasks', { state: 'detached' });
  await until('the task ended on the node', async () => {
    const tasks = (await node.request('GET', '/api/v1/shell/tasks', { headers })).body.data.tasks;
    return tasks.length > 0 && tasks.every((task) => !task.running);
  });
});

test('a stream that breaks in the middle of a reply loses no event and shows none twice', async (t) => {
  const { node, until } = t;
  const sessionId = await newChat(node);
  const { page } = await openChat(t, sessionId);
  const emit = (type, data) => node.request('POST', '/__standin/emit', { body: { sessionId, type, data } });
  await emit('turn_start', { input: 'count' });
  let expected = '';
  for (let i = 0; i < 60; i++) {
    await emit('assistant_delta', { text: `${i},` });
    expected += `${i},`;
    if (i === 20) {
      // The error shows until the stream is back, which may be a moment: the page's own observer sees it.
      const broken = await watchFor(page, '.cq-conn-error');
      await node.request('POST', '/__standin/drop-streams', { body: { stream: 'events' } });
      await broken.seen();
    }
    await new Promise((r) => setTimeout(r, 15));
  }
  await emit('assistant_message', { text: '' });
  await emit('turn_end', { status: 'completed' });
  await page.waitForSelector('.cq-row[data-kind="turnEnd"]');
  await page.waitForSelector('.cq-conn-error', { state: 'detached' });
  await until('the whole reply', async () => (await page.textContent('.cq-row[data-kind="assistant"] .cq-reply'))?.trim() === expected);
  assertEqual(await rowKinds(page), ['user', 'assistant', 'turnEnd'], 'rows');
});

test('a page without a chat gets the node\'s notifications while a chat runs elsewhere', async ({ baseUrl, node, browser, until }) => {
  const sessionId = await newChat(node, 'auto');
  const b = await browser();
  await b.context.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const feed = await b.newPage();
  await feed.goto(`${baseUrl}/local`);
  await feed.waitForSelector('[data-testid="start-screen"]');
  await until('the notification stream', async () => (await node.request('GET', '/__standin/info')).body.data.streams.notifications >= 1);
  await node.request('POST', `/api/v1/sessions/${sessionId}/turns`, { body: { input: 'hello [plain]' }, headers });
  // The start screen has no chat in front: the finished turn comes as a notice of that chat.
  await feed.waitForSelector(`.cq-cn[data-kind="turn_completed"][data-session="${sessionId}"]`);
});
