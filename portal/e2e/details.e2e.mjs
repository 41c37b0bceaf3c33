// A chat's details against the stand-in node: the turn table from the node's turn index (numbered from
// the oldest, with the badge of further messages and the sender), a turn's own details, the fallback to
// the page's events for a node without the index, and the event log. Then the console's notices of other
// chats, and files dropped on the console going through the dialog into "uploads" under safe names.
// Screenshots go to test-results/details/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const P = 'desktop';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/details');
fs.mkdirSync(shots, { recursive: true });
const headers = { 'X-Project-Id': P };
const consoleUrl = (baseUrl, sessionId) => `${baseUrl}/local/sessions/p/${P}` + (sessionId ? `/s/${encodeURIComponent(sessionId)}` : '');

// Each variant opens a browser of its own and loads the app anew, which takes a while on a busy machine:
// these tests get a cap to match.
async function openConsole({ baseUrl, node, browser }, sessionId, { width = 1100, height = 820, dark = false } = {}) {
  const b = await browser({ viewport: { width, height }, colorScheme: dark ? 'dark' : 'light' });
  const globals = { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey };
  await b.context.addInitScript((g) => Object.assign(window, g), globals);
  const page = await b.newPage();
  await page.goto(consoleUrl(baseUrl, sessionId));
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  if (sessionId) {
    await page.waitForSelector('[data-testid="chat-view"]');
    await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
  } else {
    await page.waitForSelector('[data-testid="node-console"]');
  }
  return page;
}

async function seedChat(node) {
  const answer = await node.request('POST', '/__standin/seed', {
    body: {
      sessions: [
        {
          sessionId: 's_details',
          name: '详情对话',
          turns: [
            { input: '第一个问题', reply: '第一个回答' },
            { input: '第二个问题', reply: '第二个回答' },
          ],
          events: [
            { type: 'turn_start', data: { input: '第三个问题', actor: { id: 'u_me' }, attachments: [{ name: 'a.png', mimeType: 'image/png', path: 'uploads/a.png' }] } },
            { type: 'queue_steering', data: { text: '补充一下' } },
            { type: 'queue_steering', data: { text: '再补充' } },
            { type: 'tool_started', data: { reqId: 'r1', name: 'run_shell' } },
            { type: 'tool_finished', data: { reqId: 'r1', name: 'run_shell', status: 'ok' } },
            { type: 'assistant_message', data: { text: '**第三个**回答' } },
            { type: 'turn_end', data: { status: 'completed', produced_files: ['out/report.md'] } },
          ],
        },
        { sessionId: 's_other', name: '另一个对话', turns: [{ input: '你好', reply: '你好！' }] },
      ],
    },
  });
  assertEqual(answer.status, 200, 'seeded');
}

// Screenshots wait for the opening animations to end (endless ones, such as a spinner, aside).
const settled = (page) => page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity));
const rowNumbers = (page) => page.$$eval('.cq-sd-table[data-source] tbody tr', (rows) => rows.map((r) => r.dataset.number));

test('the details dialog shows the node\'s turns of a scripted chat, a turn\'s details and the event log', async (t) => {
  const { node } = t;
  await seedChat(node);
  for (const dark of [false, true]) {
    const page = await openConsole(t, 's_details', { dark });
    await page.click('[data-action="details"]');
    await page.waitForSelector('.cq-sd-table[data-source="node"]');
    assertEqual(await rowNumbers(page), ['3', '2', '1'], 'numbered from the oldest, newest first');
    const newest = page.locator('.cq-sd-table tbody tr').first();
    assert((await newest.textContent()).includes('第三个问题'), 'the newest turn first');
    const badge = await newest.locator('[data-badge="supplement"]').textContent();
    assert(/^\+2\D/.test(badge), `further messages badge: ${badge}`);
    assertEqual(await newest.locator('[data-badge="attachments"]').textContent(), '1', 'attachments badge');
    assertEqual(await page.locator('.cq-sd-card-value').allTextContents().then((v) => v.slice(0, 2)), ['3', '5'], 'turn and user message cards');
    await settled(page);
    await settled(page);
  await page.screenshot({ path: path.join(shots, dark ? 'session-dark.png' : 'session.png') });

    // The raw log holds the page's events; the tool events stand apart.
    await page.click('.cq-sd-log summary');
    assert((await page.locator('.cq-sd-log-list li').count()) > 10, 'log rows');
    assert((await page.locator('.cq-sd-log-list li[data-kind="tool"]').count()) >= 2, 'tool events marked');

    await newest.click();
    await page.waitForSelector('.cq-td-dialog .cq-td-reply strong');
    assertEqual(await page.locator('.cq-td-message-text').allTextContents(), ['第三个问题', '补充一下', '再补充'], 'every user message of the turn');
    assertEqual(await page.locator('.cq-td-dialog .cq-produced-file').allTextContents(), ['out/report.md'], 'produced files');
    await settled(page);
    await settled(page);
  await page.screenshot({ path: path.join(shots, dark ? 'turn-dark.png' : 'turn.png') });
    await page.keyboard.press('Escape');
    await page.waitForSelector('.cq-td-dialog', { state: 'detached' });
    await page.keyboard.press('Escape');
    await page.waitForSelector('.cq-sd-dialog', { state: 'detached' });
    await page.context().close();
  }
});

test('a node without the turn index: the turns come from the page\'s events and cannot be opened', async (t) => {
  const { node } = t;
  await seedChat(node);
  await node.request('POST', '/__standin/faults', { body: { method: 'GET', path: '/api/v1/sessions/s_details/turns', status: 404, code: 'not_found', message: 'unknown route' } });
  try {
    // One page: the open dialog is looked at again at each width.
    const page = await openConsole(t, 's_details', { width: 1280 });
    await page.click('[data-action="details"]');
    await page.waitForSelector('.cq-sd-table[data-source="events"]');
    assertEqual(await rowNumbers(page), ['3', '2', '1'], 'numbered from the held events');
    assertEqual(await page.locator('.cq-sd-row-open').count(), 0, 'rows do not open');
    assert((await page.textContent('.cq-sd-error')).includes('unknown route'), 'the failure is shown');
    for (const width of [1280, 980, 390]) {
      await page.setViewportSize({ width, height: 820 });
      await settled(page);
      await page.screenshot({ path: path.join(shots, `fallback-${width}.png`) });
    }
  } finally {
    await node.request('DELETE', '/__standin/faults');
  }
});

test('notices of other chats open their chat; files dropped on the console land in "uploads" under safe names, pasted ones in the composer', async (t) => {
  const { node, until } = t;
  await seedChat(node);
  const page = await openConsole(t, 's_other');
  await node.request('POST', '/__standin/notify', { body: { kind: 'approval_request', projectId: P, sessionId: 's_details', data: { toolName: 'run_shell', reason: '需要执行命令' } } });
  await page.waitForSelector('.cq-cn[data-session="s_details"][data-kind="approval_request"]');
  assert((await page.textContent('.cq-cn')).includes('详情对话'), 'the notice names the chat');
  await page.waitForSelector('.cq-session-item[data-session-id="s_details"][data-attention]');
  // A notice for the chat in front makes no notice.
  await node.request('POST', '/__standin/notify', { body: { kind: 'turn_completed', projectId: P, sessionId: 's_other', data: { summary: 'done' } } });
  await settled(page);
  await page.screenshot({ path: path.join(shots, 'notice.png') });
  await page.click('.cq-cn[data-session="s_details"]');
  await until('the chat opens', async () => page.url().includes('/s/s_details'));
  await page.waitForSelector('.cq-cn', { state: 'detached' });
  assertEqual(await page.locator('.cq-session-item[data-attention]').count(), 0, 'no mark on the chat in front');

  // Files dropped beside the chat (on the chat list; a chat's own view takes a drop into its composer): the
  // dialog, then the project's uploads folder (which other test files of this run may have filled already:
  // only what this drop adds counts).
  const uploadNames = async () => {
    const listed = await node.request('GET', '/api/v1/files?path=uploads', { headers });
    return (listed.body.data?.entries ?? []).map((e) => e.name);
  };
  const before = new Set(await uploadNames());
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['secret'], '..\\evil.txt', { type: 'text/plain' }));
    transfer.items.add(new File(['png'], 'shot.png', { type: 'image/png' }));
    const target = document.querySelector('.cq-side');
    target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  });
  await page.waitForSelector('.cq-pasted-dialog');
  // (The browser may already strip a path from a file's name; what is stored must never hold one.)
  assertEqual(await page.locator('.cq-pasted-name').count(), 2, 'dropped files listed');
  await settled(page);
  await page.screenshot({ path: path.join(shots, 'dropped.png') });
  await page.click('.cq-pasted-dialog [data-action="upload"]');
  await page.waitForSelector('.cq-pasted-dialog', { state: 'detached' });
  await page.waitForSelector('.cq-cn-flash');
  const added = (await uploadNames()).filter((name) => !before.has(name)).sort();
  assertEqual(added, ['evil.txt', 'shot.png'], 'stored inside uploads');

  // An image pasted outside any input while a chat is in front goes to that chat's composer.
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 0])], 'image.png', { type: 'image/png' }));
    document.body.dispatchEvent(new ClipboardEvent('paste', { bubbles: true, cancelable: true, clipboardData: transfer }));
  });
  await page.waitForSelector('.cq-rich-input .cq-ref-chip');
  const chip = await page.getAttribute('.cq-rich-input .cq-ref-chip', 'data-path');
  assert(/^uploads\/screenshot_\d{8}-\d{6}_[0-9a-z]+\.png$/.test(chip), `pasted image chip: ${chip}`);
});
