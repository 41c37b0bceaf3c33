// The local node's streams reaching the pages: one page follows a chat while a scripted turn runs on the
// stand-in node, another page lists the node's notifications.

import { assert, assertEqual, test } from './harness.mjs';

const P = 'desktop';

test('a page follows a chat\'s events while another page gets the notifications', async ({ baseUrl, node, browser, until }) => {
  const headers = { 'X-Project-Id': P };
  const created = await node.request('POST', '/api/v1/sessions', { body: {}, headers });
  const sessionId = created.body.data.sessionId;
  const b = await browser();
  const globals = { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey };
  await b.context.addInitScript((g) => Object.assign(window, g), globals);

  const chat = await b.newPage();
  const feed = await b.newPage();
  await chat.goto(`${baseUrl}/local/sessions/p/${encodeURIComponent(P)}/s/${encodeURIComponent(sessionId)}`);
  await feed.goto(`${baseUrl}/local`);
  await chat.waitForSelector('[data-testid="chat-events"]', { state: 'attached' });
  // Both pages hold their streams: one chat stream, and one notification stream per page.
  await until('streams open', async () => {
    const { streams } = (await node.request('GET', '/__standin/info')).body.data;
    return streams.events === 1 && streams.notifications === 2;
  });

  await node.request('POST', `/api/v1/sessions/${sessionId}/turns`, { body: { input: 'hello [noask]' }, headers });
  await chat.waitForSelector('[data-testid="chat-events"] li[data-type="permission_required"]');
  await feed.waitForSelector(`[data-testid="node-notifications"] li[data-kind="approval_request"][data-session="${sessionId}"]`);

  const approvals = (await node.request('GET', `/api/v1/sessions/${sessionId}/approvals`, { headers })).body.data;
  await node.request('POST', `/api/v1/sessions/${sessionId}/approvals/${approvals[0].id}`, { body: { decision: 'once' }, headers });
  await chat.waitForSelector('[data-testid="chat-events"] li[data-type="turn_end"]');
  await feed.waitForSelector(`[data-testid="node-notifications"] li[data-kind="turn_completed"][data-session="${sessionId}"]`);

  const events = await chat.$$eval('[data-testid="chat-events"] li', (items) =>
    items.map((li) => ({ type: li.dataset.type, seq: Number(li.dataset.seq) })),
  );
  const seqs = events.map((e) => e.seq);
  assertEqual(seqs, [...new Set(seqs)].sort((x, y) => x - y), 'events in order, each once');
  assertEqual(events[0].type, 'turn_start', 'first event');
  assert(events.some((e) => e.type === 'assistant_delta'), 'the page follows with full detail');
  assert(events.some((e) => e.type === 'tool_finished'), 'the approved tool ran');

  // A reload finds the whole turn again through the backfill.
  await chat.reload();
  await chat.waitForSelector('[data-testid="chat-events"] li[data-type="turn_end"]');
  const again = await chat.$$eval('[data-testid="chat-events"] li', (items) => items.length);
  assertEqual(again, events.length, 'events after reload');
});
