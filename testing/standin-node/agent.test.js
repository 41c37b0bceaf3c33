import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandinNode } from './index.js';
import { watchStream } from './check-helpers.js';

let node;
before(async () => {
  node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '2', VYSTANDIN_KEEPALIVE_MS: '100' } });
});
after(() => node.stop());

const watch = (path) => watchStream(node, path);

const api = (method, path, body) => node.request(method, path, { body });
const S = (sid) => `/api/v1/sessions/${sid}`;
const eventOf = (sid, type) => (r) => r.data?.sessionId === sid && r.event === type;

test('a scripted turn streams with an approval and a question round trip', async () => {
  const events = watch('/api/v1/events/stream');
  const notes = watch('/api/v1/notifications/stream');
  const sid = 's_seed_empty';
  try {
    assert.equal((await api('POST', `${S(sid)}/turns`, { input: '整理一下工作区' })).status, 200);

    const asked = await events.until(eventOf(sid, 'permission_required'), 'approval');
    const state = (await api('GET', `${S(sid)}/state`)).body.data;
    assert.equal(state.status, 'waiting_approval');
    assert.deepEqual(
      state.approvals.map(({ status, toolName }) => ({ status, toolName })),
      [{ status: 'pending', toolName: 'run_shell' }],
    );
    const approvalId = state.approvals[0].id;
    assert.equal(asked.data.data.approvalId, approvalId);
    await notes.until((r) => r.data.kind === 'approval_request' && r.data.data.toolName === 'run_shell', 'approval notice');
    assert.equal((await api('POST', `${S(sid)}/approvals/${approvalId}`, { decision: 'maybe' })).status, 400);
    assert.equal((await api('POST', `${S(sid)}/approvals/${approvalId}`, { decision: 'once' })).status, 200);
    const again = await api('POST', `${S(sid)}/approvals/${approvalId}`, { decision: 'once' });
    assert.equal(again.status, 409);
    assert.match(again.body.error.message, /answered/);

    await events.until(eventOf(sid, 'ask_user_question'), 'question');
    const question = (await api('GET', `${S(sid)}/questions`)).body.data[0];
    assert.equal(question.kind, 'ask');
    assert.deepEqual(question.options, ['是', '否']);
    assert.equal((await api('POST', `${S(sid)}/questions/${question.id}`, { answer: '是' })).status, 200);

    const end = await events.until(eventOf(sid, 'turn_end'), 'turn end');
    assert.equal(end.data.data.status, 'completed');
    await notes.until((r) => r.data.kind === 'turn_completed' && r.data.sessionId === sid, 'completion notice');

    const mine = events.records().filter((r) => r.data?.sessionId === sid);
    const types = mine.map((r) => r.event);
    const order = ['turn_start', 'session_named', 'llm_request', 'reasoning_delta', 'assistant_delta', 'assistant_message',
      'tool_proposed', 'permission_required', 'tool_started', 'tool_finished', 'ask_user_question', 'turn_end'];
    let at = -1;
    for (const type of order) {
      const next = types.indexOf(type, at + 1);
      assert.ok(next > at, `${type} after ${order[order.indexOf(type) - 1]}: ${types.join(',')}`);
      at = next;
    }
    const shell = mine.find((r) => r.event === 'tool_finished' && r.data.data.name === 'run_shell');
    assert.equal(shell.data.data.status, 'ok');
    const todos = mine.find((r) => r.event === 'tool_proposed' && r.data.data.name === 'todo_write');
    assert.ok(todos.data.data.arguments.todos.every((t) => typeof t.content === 'string' && t.status));
    assert.ok(mine.find((r) => r.event === 'assistant_message').data.data.usage.input > 0);
    mine.forEach((r, i) => {
      assert.deepEqual(Object.keys(r.data).sort(), ['data', 'seq', 'sessionId', 'ts']);
      assert.equal(r.data.seq, mine[0].data.seq + i, 'seq rises by one, nothing lost');
    });

    // SSE framing: every block is comments, or one optional event line and one data line.
    const raw = events.text();
    assert.ok(raw.endsWith('\n\n') && !raw.includes('\r'));
    for (const block of raw.slice(0, -2).split('\n\n')) {
      assert.match(block, /^(: [^\n]*|(event: [a-z_]+\n)?data: \{[^\n]*\})$/, block);
    }

    // The stored list answers the same events to a backfill.
    const page = (await node.request('GET', `${S(sid)}/events?since=0`)).body.data;
    assert.deepEqual(page.events.map((e) => e.seq), mine.map((r) => r.data.seq));
    assert.equal(page.latestSeq, end.data.seq);
    const after5 = (await node.request('GET', `${S(sid)}/events?since=5&maxBytes=1`)).body.data;
    assert.deepEqual(after5.events.map((e) => e.seq), [6], 'maxBytes still answers one event');
    assert.equal(after5.hasMore, true);
    const reduced = (await node.request('GET', `${S(sid)}/events?detail=0`)).body.data.events;
    assert.ok(reduced.length > 0 && !reduced.some((e) => e.type.endsWith('_delta')));
    const state2 = (await api('GET', `${S(sid)}/state`)).body.data;
    assert.equal(state2.status, 'completed');
    assert.equal(state2.seq, end.data.seq);
  } finally {
    await events.close();
    await notes.close();
  }
});

test('the error path, steering while waiting, and interrupt', async () => {
  const events = watch('/api/v1/events/stream?detail=0');
  try {
    const failing = (await api('POST', '/api/v1/sessions', {})).body.data.sessionId;
    await api('POST', `${S(failing)}/turns`, { input: '出错吧 [fail]' });
    const failedEnd = await events.until(eventOf(failing, 'turn_end'), 'failed turn end');
    assert.equal(failedEnd.data.data.status, 'error');
    const error = events.records().find(eventOf(failing, 'error'));
    assert.match(error.data.data.error, /HTTP 500/);
    assert.equal((await api('GET', `${S(failing)}/state`)).body.data.status, 'error');
    assert.ok(!events.records().some((r) => r.event.endsWith('_delta')), 'detail=0 leaves out deltas');

    const sid = (await api('POST', '/api/v1/sessions', { mode: 'interactive' })).body.data.sessionId;
    await api('POST', `${S(sid)}/turns`, { input: '慢慢来' });
    await events.until(eventOf(sid, 'permission_required'), 'approval');
    const queued = await api('POST', `${S(sid)}/turns`, { input: '顺便看看 README' });
    assert.equal(queued.body.data.queued, true);
    await events.until(eventOf(sid, 'queue_steering'), 'steering');
    assert.deepEqual((await api('GET', `${S(sid)}/state`)).body.data.pendingSteers, ['顺便看看 README']);

    assert.equal((await api('POST', `${S(sid)}/interrupt`)).status, 200);
    const end = await events.until(eventOf(sid, 'turn_end'), 'interrupted turn end');
    assert.equal(end.data.data.status, 'interrupted');
    assert.ok(events.records().some(eventOf(sid, 'interrupted')));
    const state = (await api('GET', `${S(sid)}/state`)).body.data;
    assert.deepEqual([state.status, state.pendingSteers, state.approvals], ['interrupted', [], []]);
    assert.equal((await api('POST', `${S(sid)}/interrupt`)).status, 409);

    // Continue while waiting: the approval is skipped as denied, the question goes unanswered, the turn ends.
    const waiting = (await api('POST', '/api/v1/sessions', { mode: 'interactive' })).body.data.sessionId;
    await api('POST', `${S(waiting)}/turns`, { input: '继续吧' });
    await events.until(eventOf(waiting, 'permission_required'), 'approval to skip');
    assert.equal((await api('POST', `${S(waiting)}/resume`)).status, 200);
    const skipped = await events.until((r) => eventOf(waiting, 'tool_finished')(r) && r.data.data.status === 'denied', 'skipped tool');
    assert.equal(skipped.data.data.name, 'run_shell');
    await events.until(eventOf(waiting, 'ask_user_question'), 'question to skip');
    assert.equal((await api('POST', `${S(waiting)}/resume`)).status, 200);
    assert.equal((await events.until(eventOf(waiting, 'turn_end'), 'turn end after continuing')).data.data.status, 'completed');
  } finally {
    await events.close();
  }
});

test('[bg] starts a background shell task that the project lists and can kill', async () => {
  const notes = watch('/api/v1/notifications/stream');
  const events = watch('/api/v1/events/stream');
  try {
    const sid = (await api('POST', '/api/v1/sessions', { mode: 'auto' })).body.data.sessionId;
    await api('POST', `${S(sid)}/turns`, { input: '后台跑 [bg] [noask]' });
    const finished = await events.until((r) => eventOf(sid, 'tool_finished')(r) && r.data.data.name === 'run_shell', 'shell tool');
    const taskId = /task_[A-Za-z0-9_-]+/.exec(finished.data.data.result_preview)?.[0];
    assert.ok(taskId, finished.data.data.result_preview);
    const tasks = (await api('GET', '/api/v1/shell/tasks')).body.data.tasks;
    assert.deepEqual(tasks.filter((t) => t.task_id === taskId).map((t) => [t.command, t.running]), [['sleep 30', true]]);
    await notes.until((r) => r.data.kind === 'shell_tasks_changed' && r.data.data.tasks.some((t) => t.task_id === taskId && t.running), 'the task announced');
    await events.until(eventOf(sid, 'turn_end'), 'turn end');
    assert.equal((await api('POST', `/api/v1/shell/tasks/${taskId}/kill`)).body.data.killed, true);
    await notes.until((r) => r.data.kind === 'shell_tasks_changed' && r.data.data.tasks.some((t) => t.task_id === taskId && !t.running), 'the task gone');
  } finally {
    await notes.close();
    await events.close();
  }
});

test('[img:URL] and [math:N] end a plain reply with images and formulas', async () => {
  const events = watch('/api/v1/events/stream');
  try {
    const sid = (await api('POST', '/api/v1/sessions', { mode: 'auto' })).body.data.sessionId;
    await api('POST', `${S(sid)}/turns`, { input: '看图 [plain] [img:https://img.example/a.png] [img:data:image/png;base64,AA==] [math:2]' });
    const message = await events.until(eventOf(sid, 'assistant_message'), 'the reply');
    const text = message.data.data.text;
    assert.ok(text.endsWith('\n\n![图 1](https://img.example/a.png)\n\n![图 2](data:image/png;base64,AA==)' +
      '\n\n第 1 段：$x_{1}^2 + y_{1}$\n\n$$\n\\sum_{k=1}^{1} k = \\frac{1(1+1)}{2}\n$$' +
      '\n\n第 2 段：$x_{2}^2 + y_{2}$\n\n$$\n\\sum_{k=1}^{2} k = \\frac{2(2+1)}{2}\n$$'), text);
    await events.until(eventOf(sid, 'turn_end'), 'turn end');
    const deltas = events.records().filter((r) => eventOf(sid, 'assistant_delta')(r)).map((r) => r.data.data.text).join('');
    assert.equal(deltas, text);
  } finally {
    await events.close();
  }
});
