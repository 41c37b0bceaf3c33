// The rich composer and the console frame against the stand-in node: a message with a file chip picked
// from the "@" list and a slash command, a pasted image, two dropped files whose names differ only in
// case, drafts kept per chat, and the tabs and panels found again after a reload.

import { assert, assertEqual, test } from './harness.mjs';

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const chatUrl = (baseUrl, sessionId) => `${baseUrl}/local/sessions/p/${encodeURIComponent(P)}/s/${encodeURIComponent(sessionId)}`;
const INPUT = '.cq-tab-content:not([hidden]) .cq-rich-input';

// A 1×1 transparent PNG.
const PNG_BASE64 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

async function newChat(node) {
  const created = await node.request('POST', '/api/v1/sessions', { body: { mode: 'auto' }, headers });
  return created.body.data.sessionId;
}

async function openConsole({ baseUrl, node, browser }, sessionId) {
  const b = await browser({ viewport: { width: 1200, height: 820 } });
  await b.context.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  await page.goto(chatUrl(baseUrl, sessionId));
  await ready(page);
  return page;
}

async function ready(page) {
  await page.waitForSelector('[data-testid="chat-view"]');
  await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  await page.waitForSelector(INPUT);
}

const requests = async (node, method, suffix) =>
  (await node.request('GET', '/__standin/requests')).body.data.filter((r) => r.method === method && r.path.endsWith(suffix));

const uploadNames = async (node) => {
  const answer = await node.request('GET', '/api/v1/files?path=uploads', { headers });
  return (answer.body.data?.entries ?? []).map((e) => e.name).sort();
};

/** Files of {name, type, base64} handed to the page as a DataTransfer of a synthetic paste or drop. */
function fireTransfer(page, selector, kind, files) {
  return page.evaluate(
    ({ selector, kind, files }) => {
      const transfer = new DataTransfer();
      for (const f of files) {
        const bytes = Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0));
        transfer.items.add(new File([bytes], f.name, { type: f.type }));
      }
      const target = document.querySelector(selector);
      if (kind === 'paste') {
        target.focus();
        target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
        return;
      }
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    },
    { selector, kind, files },
  );
}

test('composer: a message with a file picked from "@" and a slash command reach the node', async (t) => {
  const { node, until } = t;
  await node.request('POST', '/api/v1/files/create', { body: { path: 'docs/roadmap-notes.md', content: '# plan\n' }, headers });
  const sessionId = await newChat(node);
  const page = await openConsole(t, sessionId);

  // A slash command with an argument runs on the node instead of being sent.
  await page.click(INPUT);
  await page.keyboard.type('/rename 路线图');
  await page.keyboard.press('Enter');
  await until('the rename', async () => (await requests(node, 'PATCH', `/sessions/${sessionId}`)).some((r) => r.body?.name === '路线图'));
  await until('the text cleared', async () => (await page.textContent(INPUT)) === '');
  assertEqual((await requests(node, 'POST', `/sessions/${sessionId}/turns`)).length, 0, 'no turn for a command');

  // "/he" offers /help in the palette; Enter runs it.
  await page.keyboard.type('/he');
  await page.waitForSelector('.cq-slash-palette li:has-text("/help")');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.cq-cmd-result');

  // "@roadmap" finds the file; picking it leaves a chip that travels as "文件:" + path.
  await page.keyboard.type('看一下 @roadmap');
  await page.waitForSelector('.cq-mention-list li[role="option"]:has-text("docs/roadmap-notes.md")');
  await page.click('.cq-mention-list li[role="option"]:has-text("docs/roadmap-notes.md")');
  await page.waitForSelector(`${INPUT} .cq-ref-chip[data-path="docs/roadmap-notes.md"]`);
  await page.waitForSelector('.cq-mention-list', { state: 'detached' });
  await page.keyboard.type('然后总结 [plain]');
  await page.keyboard.press('Enter');
  const turn = await until('the turn', async () => (await requests(node, 'POST', `/sessions/${sessionId}/turns`))[0]);
  assertEqual(turn.body.input, '看一下 文件:docs/roadmap-notes.md 然后总结 [plain]', 'the text the node got');
  await page.waitForSelector('.cq-row[data-kind="user"]');
  const shown = await page.textContent('.cq-row[data-kind="user"]');
  assert(shown.includes('roadmap-notes.md'), `the user row: ${shown}`);
  await until('the text cleared', async () => (await page.textContent(INPUT)) === '');
});

test('composer: a pasted image is stored in "uploads" and sent inline with the message', async (t) => {
  const { node, until } = t;
  const sessionId = await newChat(node);
  const page = await openConsole(t, sessionId);
  await fireTransfer(page, INPUT, 'paste', [{ name: 'image.png', type: 'image/png', base64: PNG_BASE64 }]);
  const chip = await page.waitForSelector(`${INPUT} .cq-ref-chip`);
  const path = await chip.getAttribute('data-path');
  assert(/^uploads\/screenshot_\d{8}-\d{6}_[0-9a-z]+\.png$/.test(path), `the stored name: ${path}`);
  const stored = await node.request('GET', `/api/v1/files/download?path=${encodeURIComponent(path)}`, { headers });
  assertEqual(stored.body.data.base64, PNG_BASE64, 'the stored bytes');

  await page.click(INPUT);
  await page.keyboard.press('End');
  await page.keyboard.type('这是什么 [plain]');
  await page.keyboard.press('Enter');
  const turn = await until('the turn', async () => (await requests(node, 'POST', `/sessions/${sessionId}/turns`))[0]);
  assert(turn.body.input.includes(`文件:${path}`), `the text: ${turn.body.input}`);
  assertEqual(
    (turn.body.attachments ?? []).map((a) => [a.mimeType, a.dataUrl]),
    [['image/png', `data:image/png;base64,${PNG_BASE64}`]],
    'the inline image',
  );
});

test('composer: two dropped files named alike but for case are stored under distinct names', async (t) => {
  const { node } = t;
  const sessionId = await newChat(node);
  const page = await openConsole(t, sessionId);
  const text = (s) => Buffer.from(s).toString('base64');
  // A name of this run only, and one file of that name already in "uploads".
  const stem = `Report-${Date.now().toString(36)}`;
  await node.request('POST', '/api/v1/files/create', { body: { path: `uploads/${stem}.txt`, content: 'old' }, headers });
  const [upper, lower] = [stem.toUpperCase(), stem.toLowerCase()];
  await fireTransfer(page, INPUT, 'drop', [
    { name: `${upper}.txt`, type: 'text/plain', base64: text('upper') },
    { name: `${lower}.txt`, type: 'text/plain', base64: text('lower') },
  ]);
  await page.waitForFunction((sel) => document.querySelectorAll(`${sel} .cq-ref-chip`).length === 2, INPUT);
  const paths = await page.$$eval(`${INPUT} .cq-ref-chip`, (chips) => chips.map((c) => c.dataset.path));
  assertEqual(paths, [`uploads/${upper}-2.txt`, `uploads/${lower}-3.txt`], 'the chips');
  const names = (await uploadNames(node)).filter((n) => n.toLowerCase().startsWith(lower));
  assertEqual(names.sort(), [`${stem}.txt`, `${upper}-2.txt`, `${lower}-3.txt`].sort(), 'the files in "uploads"');
  const contents = [];
  for (const p of [`uploads/${stem}.txt`, ...paths]) {
    contents.push((await node.request('GET', `/api/v1/files/content?path=${encodeURIComponent(p)}`, { headers })).body.data.content);
  }
  assertEqual(contents, ['old', 'upper', 'lower'], 'each file kept its own content');
  // The page is still the console: the drop did not navigate away.
  assertEqual(page.url(), chatUrl(t.baseUrl, sessionId), 'the page');
});

test('console: drafts kept per chat across switches and a reload, with the same tabs and panels', async (t) => {
  const { node, until } = t;
  const first = await newChat(node);
  const second = await newChat(node);
  const page = await openConsole(t, first);
  const activeTab = () => page.getAttribute('.cq-tab-content:not([hidden])', 'data-tab-id');

  await page.click(INPUT);
  await page.keyboard.type('第一个草稿');
  await page.click(`.cq-session-item[data-session-id="${second}"]`);
  await until('the second chat', async () => (await activeTab()) === `s:${second}`);
  await page.waitForSelector(INPUT);
  assertEqual(await page.textContent(INPUT), '', 'the second chat starts empty');
  await page.click(INPUT);
  await page.keyboard.type('第二个草稿');
  await page.click(`.cq-session-item[data-session-id="${first}"]`);
  await until('the first chat', async () => (await activeTab()) === `s:${first}`);
  assertEqual(await page.textContent(INPUT), '第一个草稿', 'the first draft');
  await page.click(`.cq-tabs .cq-tab[data-tab-id="s:${second}"]`);
  await until('the second chat again', async () => (await activeTab()) === `s:${second}`);
  assertEqual(await page.textContent(INPUT), '第二个草稿', 'the second draft');

  // Both drafts reach the node.
  await until('the drafts saved', async () => {
    const drafts = [];
    for (const s of [first, second]) drafts.push((await node.request('GET', `/api/v1/sessions/${s}/state`, { headers })).body.data.draft);
    return JSON.stringify(drafts) === JSON.stringify(['第一个草稿', '第二个草稿']);
  });

  // A wider side panel and the files panel; then a reload finds the same layout.
  const tabsBefore = await page.$$eval('.cq-tabs .cq-tab', (els) => els.map((e) => e.dataset.tabId));
  assertEqual(tabsBefore, [`s:${first}`, `s:${second}`], 'the tabs');
  const railBefore = await page.$$eval('.cq-rail-btn', (els) => els.map((e) => e.dataset.panel));
  const widthBefore = await page.$eval('.cq-side', (el) => Math.round(el.getBoundingClientRect().width));
  const box = await page.$eval('.cq-resizer', (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  await page.mouse.move(box.x + 60, box.y, { steps: 4 });
  await page.mouse.up();
  const widthAfter = await page.$eval('.cq-side', (el) => Math.round(el.getBoundingClientRect().width));
  assert(widthAfter > widthBefore, `the panel widened: ${widthBefore} → ${widthAfter}`);
  const url = page.url();
  assert(url.endsWith(`/s/${second}`), `the route names the active chat: ${url}`);

  await page.reload();
  await ready(page);
  assertEqual(page.url(), url, 'the route');
  assertEqual(await page.$$eval('.cq-rail-btn', (els) => els.map((e) => e.dataset.panel)), railBefore, 'the rail');
  assertEqual(await activeTab(), `s:${second}`, 'the active tab');
  assertEqual(await page.$$eval('.cq-tabs .cq-tab', (els) => els.map((e) => e.dataset.tabId)), tabsBefore, 'the same tabs');
  assertEqual(await page.$eval('.cq-side', (el) => Math.round(el.getBoundingClientRect().width)), widthAfter, 'the panel width');
  assert(await page.isVisible('.cq-side[data-panel="sessions"]'), 'the chats panel');
  await until('the second draft back', async () => (await page.textContent(INPUT)) === '第二个草稿');
  await page.click(`.cq-session-item[data-session-id="${first}"]`);
  await until('the first chat after the reload', async () => (await activeTab()) === `s:${first}`);
  assertEqual(await page.$$eval('.cq-tabs .cq-tab', (els) => els.map((e) => e.dataset.tabId)), tabsBefore, 'the same tabs');
  await until('the drafts back', async () => (await page.textContent(INPUT)) === '第一个草稿');
});

test('composer: keys typed at 10 ms arrive whole, Shift+Enter at the end starts a line, Enter sends', async (t) => {
  const { node, until } = t;
  const sessionId = await newChat(node);
  const page = await openConsole(t, sessionId);
  await page.click(INPUT);
  const line = 'The quick brown fox jumps over the lazy dog, 0123456789; ';
  await page.keyboard.type(line + line, { delay: 10 });
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('第二行 second line', { delay: 10 });
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('last', { delay: 10 });
  await page.keyboard.press('Enter');
  const turn = await until('the turn', async () => (await requests(node, 'POST', `/sessions/${sessionId}/turns`))[0]);
  assertEqual(turn.body.input, `${line}${line}\n第二行 second line\n\nlast`, 'the text the node got');
  await until('the text cleared', async () => (await page.textContent(INPUT)) === '');
});
