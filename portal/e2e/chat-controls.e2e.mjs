// The chat's controls through the page a user opens (/local/sessions/p/<project>/s/<chat> with the
// desktop globals), each checked for the request it makes to the stand-in node, at the default window
// size, at the main window's minimum width and on a phone-sized screen. Besides the requests: the approval's
// Allow and Deny and the composer's Send and Continue are on screen and unclipped, the to-do panel covers
// no message, and the running turn's rows that a question showed stay while the turn goes on. Screenshots go
// to test-results/chat-controls/ for a person to look at.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const P = 'desktop';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/chat-controls');
fs.mkdirSync(shots, { recursive: true });

const VIEWPORTS = [
  { name: 'wide', viewport: { width: 1280, height: 800 } },
  { name: 'min', viewport: { width: 980, height: 680 } },
  { name: 'narrow', viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
];

const headers = { 'X-Project-Id': P };
const chatUrl = (baseUrl, sessionId) => `${baseUrl}/local/sessions/p/${encodeURIComponent(P)}/s/${encodeURIComponent(sessionId)}`;

async function newChat(node, mode) {
  const created = await node.request('POST', '/api/v1/sessions', { body: { mode }, headers });
  return created.body.data.sessionId;
}

async function openChat({ baseUrl, node, browser }, sessionId, vp, { theme } = {}) {
  const { name, ...options } = vp;
  const b = await browser(options);
  const globals = { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey };
  await b.context.addInitScript(([g, dark]) => {
    Object.assign(window, g);
    if (dark && location.protocol.startsWith("http")) localStorage.setItem('vyagent.portal.theme', 'dark');
  }, [globals, theme === 'dark']);
  const page = await b.newPage();
  await page.goto(chatUrl(baseUrl, sessionId));
  await page.waitForSelector('[data-testid="chat-view"]');
  await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  return page;
}

async function send(page, text) {
  await page.fill('.cq-rich-input', text);
  await page.click('[data-action="send"]');
}

/** Waits for the stand-in node to have received a request; `body` members must match. */
async function requested(t, method, pathEnd, body = {}) {
  return t.until(`${method} …${pathEnd} ${JSON.stringify(body)}`, async () => {
    const log = (await t.node.request('GET', '/__standin/requests')).body.data;
    return log.find(
      (r) => r.method === method && r.path.endsWith(pathEnd) && Object.entries(body).every(([k, v]) => JSON.stringify(r.body?.[k]) === JSON.stringify(v)),
    );
  });
}
const forgetRequests = (t) => t.node.request('DELETE', '/__standin/requests');

/** The element is inside the window, not cut off by any scrolling box around it, and not covered. */
function onScreen(page, selector) {
  return page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return 'has no size';
    if (r.top < 0 || r.left < 0 || r.bottom > innerHeight + 0.5 || r.right > innerWidth + 0.5) return `outside the window ${JSON.stringify(r)}`;
    for (let p = el.parentElement; p; p = p.parentElement) {
      const s = getComputedStyle(p);
      if (!/(auto|scroll|hidden|clip)/.test(s.overflowX + s.overflowY)) continue;
      const box = p.getBoundingClientRect();
      if (r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5 || r.left < box.left - 0.5 || r.right > box.right + 0.5) {
        return `cut off by ${p.className || p.tagName}`;
      }
    }
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit && (hit === el || el.contains(hit)) ? true : `covered by ${hit?.className || hit?.tagName}`;
  });
}

async function assertOnScreen(page, selector, what) {
  const answer = await onScreen(page, selector);
  assert(answer === true, `${what} (${selector}): ${answer}`);
}

/** The to-do panel overlaps no visible part of any row of the timeline. */
async function assertTodoCoversNothing(page, what) {
  const overlap = await page.evaluate(() => {
    const todo = document.querySelector('[data-testid="todo-panel"]');
    const scroll = document.querySelector('.cq-chat-scroll');
    if (!todo || !scroll) return null;
    const t = todo.getBoundingClientRect();
    const s = scroll.getBoundingClientRect();
    const body = scroll.parentElement.getBoundingClientRect();
    if (t.bottom > body.bottom + 0.5 || t.top < body.top - 0.5) return 'the panel reaches out of the chat area';
    for (const row of document.querySelectorAll('.cq-timeline .cq-row, [data-kind="pending"]')) {
      for (const box of [row, ...row.querySelectorAll('button')]) {
        const r = box.getBoundingClientRect();
        const top = Math.max(r.top, s.top, t.top);
        const bottom = Math.min(r.bottom, s.bottom, t.bottom);
        const left = Math.max(r.left, s.left, t.left);
        const right = Math.min(r.right, s.right, t.right);
        if (bottom - top > 1 && right - left > 1) return `${box.className} under the to-do panel`;
      }
    }
    return null;
  });
  assert(overlap === null, `${what}: ${overlap}`);
}

for (const vp of VIEWPORTS) {
  test(`${vp.name}: approval and question answered by clicking; the rows they showed stay; the to-do panel covers nothing`, async (t) => {
    const sessionId = await newChat(t.node, 'interactive');
    const page = await openChat(t, sessionId, vp);
    await send(page, '整理一下工作区');
    await requested(t, 'POST', `/sessions/${sessionId}/turns`, { input: '整理一下工作区' });

    await page.waitForSelector('.cq-approval [data-decision="once"]');
    // While the agent waits: continue and the stop-the-task hint, no running word.
    await page.waitForSelector('[data-action="resume"]');
    assertEqual(await page.getAttribute('[data-action="interrupt"]', 'title'), 'Stop task', 'stop hint while waiting');
    assertEqual(await page.$$('[data-testid="composer-running"]').then((x) => x.length), 0, 'no running word while waiting');
    await page.waitForTimeout(200);
    await page.screenshot({ path: path.join(shots, `approval-${vp.name}.png`) });
    await assertOnScreen(page, '.cq-approval [data-decision="once"]', 'Allow');
    await assertOnScreen(page, '.cq-approval [data-decision="deny"]', 'Deny');
    await assertOnScreen(page, '[data-action="send"]', 'Send');
    await assertOnScreen(page, '[data-action="resume"]', 'Continue');
    await assertOnScreen(page, '[data-action="interrupt"]', 'Stop');
    await page.waitForSelector('[data-testid="todo-panel"]');
    await assertTodoCoversNothing(page, 'while the approval waits');
    // A long message in the input still leaves the decision and the composer's buttons on screen.
    await page.fill('.cq-rich-input', Array.from({ length: 16 }, (_, i) => `第 ${i + 1} 行`).join('\n'));
    await page.waitForTimeout(100);
    await page.screenshot({ path: path.join(shots, `approval-long-input-${vp.name}.png`) });
    for (const [selector, what] of [
      ['.cq-approval [data-decision="once"]', 'Allow beside a long input'],
      ['.cq-approval [data-decision="deny"]', 'Deny beside a long input'],
      ['[data-action="send"]', 'Send below a long input'],
      ['[data-action="resume"]', 'Continue below a long input'],
    ]) {
      await assertOnScreen(page, selector, what);
    }
    await assertTodoCoversNothing(page, 'beside a long input');
    await page.fill('.cq-rich-input', '');

    const approvalId = await page.getAttribute('.cq-approval', 'data-approval');
    await page.click('.cq-approval [data-decision="once"]');
    await requested(t, 'POST', `/approvals/${approvalId}`, { decision: 'once' });

    await page.waitForSelector('.cq-question-options button');
    await page.waitForSelector('.cq-timeline [data-kind="tool"]');
    const seen = await page.$$eval('.cq-timeline .cq-row', (rows) => rows.map((r) => r.dataset.kind));
    await page.waitForTimeout(200);
    await page.screenshot({ path: path.join(shots, `question-${vp.name}.png`) });
    await assertOnScreen(page, '.cq-question-options button', 'the first option');
    await assertTodoCoversNothing(page, 'while the question waits');

    // Sample the rows from the answer until the turn ends: none of those seen may go away meanwhile.
    const sampling = page.evaluate(
      (count) =>
        new Promise((resolve) => {
          let least = Infinity;
          let samples = 0;
          const timer = setInterval(() => {
            const rows = document.querySelectorAll('.cq-timeline .cq-row').length;
            least = Math.min(least, rows);
            samples++;
            if (document.querySelector('.cq-timeline [data-kind="turnEnd"]') && samples > 2) {
              clearInterval(timer);
              resolve({ least, samples, count });
            }
          }, 15);
        }),
      seen.length,
    );
    // Settled here too, so that a page closed by a failure elsewhere leaves no stray rejection.
    sampling.catch(() => undefined);
    const questionId = await page.getAttribute('.cq-question', 'data-question');
    await page.click('.cq-question-options button >> text="是"');
    await requested(t, 'POST', `/questions/${questionId}`, { answer: '是' });
    const { least, samples } = await Promise.race([
      sampling,
      page.waitForTimeout(60_000).then(async () => {
        await page.screenshot({ path: path.join(shots, `stuck-${vp.name}.png`) });
        throw new Error('the turn did not end within 60 s of the answer');
      }),
    ]);
    assert(samples > 2, `sampled the running turn (${samples} samples)`);
    assert(least >= seen.length, `rows seen before the answer stay: ${least} of ${seen.length} (${seen.join(', ')})`);

    await page.waitForSelector('.cq-runbar', { state: 'detached' });
    await page.waitForSelector('[data-testid="todo-panel"] .cq-todo-item[data-status="done"]');
    await page.waitForTimeout(200);
    await assertTodoCoversNothing(page, 'after the turn');
    await page.screenshot({ path: path.join(shots, `completed-${vp.name}.png`) });
    // The same at the top of the chat, where the panel stands by default.
    await page.$eval('.cq-chat-scroll', (el) => (el.scrollTop = 0));
    await page.waitForTimeout(100);
    await assertTodoCoversNothing(page, 'at the top of the chat');
    // In full screen the way out stays free: the panel keeps below the bar that holds it.
    await page.click('.cq-chat-header button[title="Full screen"]');
    await page.waitForSelector('.cq-fullscreen-exit');
    await page.waitForTimeout(200);
    await page.screenshot({ path: path.join(shots, `fullscreen-todo-${vp.name}.png`) });
    await assertOnScreen(page, '.cq-fullscreen-exit', 'Exit full screen beside the to-do list');
    await assertTodoCoversNothing(page, 'in full screen');
    await page.click('.cq-fullscreen-exit');
    await page.waitForSelector('.cq-fullscreen-exit', { state: 'detached' });
  });

  test(`${vp.name}: stop while running, steering withdrawn, continue while waiting, mode selector`, async (t) => {
    const sessionId = await newChat(t.node, 'auto');
    const page = await openChat(t, sessionId, vp);
    assertEqual(await page.$eval('.cq-mode-select', (s) => s.value), 'auto', 'mode of an auto chat');

    // Steps of 0.6 s: the steering stays queued for some ten seconds, time enough for the screenshot and the
    // click on a loaded machine before the turn's first step boundary takes it up.
    await send(page, '慢慢做 [slow:40] [noask]');
    await page.waitForSelector('[data-testid="composer-running"]');
    assertEqual(await page.getAttribute('[data-action="interrupt"]', 'title'), 'Interrupt', 'stop hint while running');
    assertEqual(await page.$$('[data-action="resume"]').then((x) => x.length), 0, 'no continue while running');
    await assertOnScreen(page, '[data-action="send"]', 'Send while running');

    await send(page, '顺便看看 README');
    await page.waitForSelector('.cq-steer-entry');
    await page.screenshot({ path: path.join(shots, `running-${vp.name}.png`) });
    await forgetRequests(t);
    await page.click('.cq-steer-entry button');
    await requested(t, 'POST', `/sessions/${sessionId}/steer/remove`, { index: 0 });
    await page.waitForSelector('.cq-steer-entry', { state: 'detached' });

    await page.click('[data-action="interrupt"]');
    await requested(t, 'POST', `/sessions/${sessionId}/interrupt`);
    await page.waitForSelector('.cq-row[data-kind="turnEnd"][data-status="interrupted"]');
    await page.waitForSelector('[data-action="interrupt"]', { state: 'detached' });
    assertEqual(await page.$$('[data-action="resume"]').then((x) => x.length), 0, 'no continue after an interruption');

    // The mode reaches the node, and the next turn waits for approval because of it.
    await page.selectOption('.cq-mode-select', 'interactive');
    await requested(t, 'PATCH', `/sessions/${sessionId}/mode`, { mode: 'interactive' });
    await send(page, '再来 [noask]');
    await page.waitForSelector('.cq-approval');
    await forgetRequests(t);
    await page.click('[data-action="resume"]');
    await requested(t, 'POST', `/sessions/${sessionId}/resume`);
    await page.waitForSelector('.cq-row[data-kind="tool"][data-status="denied"]');
    await page.waitForFunction(() => document.querySelectorAll('.cq-row[data-kind="turnEnd"][data-status="completed"]').length === 1);
    assertEqual(await page.$eval('.cq-mode-select', (s) => s.value), 'interactive', 'mode after the turn');

    // A reload shows the chat's own mode, not the default.
    await page.reload();
    await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
    await page.waitForFunction(() => document.querySelector('.cq-mode-select')?.value === 'interactive');
  });

  test(`${vp.name}: a failed turn offers its retry and, for want of balance, the balance`, async (t) => {
    const sessionId = await newChat(t.node, 'auto');
    const page = await openChat(t, sessionId, vp);
    await send(page, '试试 [balance]');
    await page.waitForSelector('.cq-row[data-kind="turnEnd"][data-status="error"]');
    const balanceButton = '.cq-row[data-code="error"] .cq-notice-actions button:has-text("View balance")';
    await page.waitForSelector(balanceButton);
    await forgetRequests(t);
    await page.click(balanceButton);
    await page.waitForSelector('[data-testid="llm-balance"] [data-testid="balance-available"]');
    await requested(t, 'GET', '/node/llm/balance');
    const shown = await page.textContent('[data-testid="llm-balance"]');
    assert(shown.includes('¥42.50') && shown.includes('¥3.50'), `balance and need: ${shown}`);
    await page.waitForTimeout(150);
    await page.screenshot({ path: path.join(shots, `balance-${vp.name}.png`) });
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid="llm-balance"]', { state: 'detached' });

    await forgetRequests(t);
    await page.click('.cq-row[data-code="error"] .cq-notice-actions .cq-primary');
    await requested(t, 'POST', `/sessions/${sessionId}/turns`, { input: '试试 [balance]' });
    await page.waitForFunction(() => document.querySelectorAll('.cq-row[data-kind="turnEnd"][data-status="error"]').length === 2);
  });
}

test('a change of the interface language reaches the open chat, and its times follow', async (t) => {
  const sessionId = await newChat(t.node, 'auto');
  const page = await openChat(t, sessionId, VIEWPORTS[0]);
  await send(page, '你好 [plain]');
  await page.waitForSelector('.cq-row[data-kind="turnEnd"]');
  const timeOf = () => page.textContent('.cq-row[data-kind="turnEnd"]');
  await t.until('an English time', async () => /ago|just now/.test(await timeOf()));
  await forgetRequests(t);
  await page.click('.guest-menu .icon-btn');
  await page.click('[role="menuitemradio"] >> text=日本語');
  await requested(t, 'PATCH', `/sessions/${sessionId}/lang`, { lang: 'ja' });
  await t.until('a Japanese time', async () => /前|たった今/.test(await timeOf()));
  const state = (await t.node.request('GET', `/api/v1/sessions/${sessionId}/state`, { headers })).body.data;
  assertEqual(state.lang, 'ja', 'the chat\'s language on the node');
  await page.screenshot({ path: path.join(shots, 'language-ja.png') });
});

test('dark theme at the minimum width: approval and composer', async (t) => {
  const sessionId = await newChat(t.node, 'interactive');
  const page = await openChat(t, sessionId, VIEWPORTS[1], { theme: 'dark' });
  await send(page, '看看 [noask]');
  await page.waitForSelector('.cq-approval [data-decision="deny"]');
  await assertOnScreen(page, '.cq-approval [data-decision="deny"]', 'Deny');
  await page.waitForSelector('[data-testid="todo-panel"]');
  await page.waitForTimeout(200);
  await assertTodoCoversNothing(page, 'beside an open approval in a low window');
  await page.screenshot({ path: path.join(shots, 'approval-min-dark.png') });
  const approvalId = await page.getAttribute('.cq-approval', 'data-approval');
  await page.click('.cq-approval [data-decision="deny"]');
  await requested(t, 'POST', `/approvals/${approvalId}`, { decision: 'deny' });
  await page.waitForSelector('.cq-row[data-kind="tool"][data-status="denied"]');
});
