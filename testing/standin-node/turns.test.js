import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandinNode } from './index.js';

let node;
before(async () => {
  node = await startStandinNode({ env: { VYSTANDIN_SEED: 'empty' } });
});
after(() => node.stop());

const api = (method, path, body) => node.request(method, path, { body });
const S = (sid) => `/api/v1/sessions/${sid}`;

test('turn pages run oldest first, page back with before, and a turn reply gives every user message', async () => {
  const seeded = await api('POST', '/__standin/seed', {
    sessions: [{
      sessionId: 's_turns',
      turns: Array.from({ length: 25 }, (_, i) => ({ input: `问题 ${i + 1}`, reply: `回答 ${i + 1}` })),
      events: [
        { type: 'turn_start', data: { input: '共享节点上的问题', actor: { id: 'u_alice' }, attachments: [{ name: 'a.png', mimeType: 'image/png', path: 'uploads/a.png' }] } },
        { type: 'queue_steering', data: { text: '补充一', actor: { id: 'u_bob' } } },
        { type: 'queue_steering', data: { text: '补充二' } },
        { type: 'assistant_message', data: { text: '最后的回答' } },
        { type: 'turn_end', data: { status: 'completed', produced_files: ['out/report.md'] } },
      ],
    }],
  });
  assert.equal(seeded.status, 200);

  const first = (await api('GET', `${S('s_turns')}/turns?limit=20`)).body.data;
  assert.deepEqual([first.turns.length, first.total, first.userTotal, first.hasMore], [20, 26, 28, true]);
  assert.equal(first.earliestSeq, first.turns[0].startSeq);
  const last = first.turns.at(-1);
  assert.deepEqual([last.input, last.reply, last.userCount, last.actor], ['共享节点上的问题', '最后的回答', 3, { id: 'u_alice' }]);
  assert.deepEqual(last.inputs.map((m) => [m.text, m.actor]), [['共享节点上的问题', { id: 'u_alice' }], ['补充一', { id: 'u_bob' }], ['补充二', null]]);
  assert.deepEqual(first.turns.slice(0, 2).map((t) => t.input), ['问题 7', '问题 8']);

  const earlier = (await api('GET', `${S('s_turns')}/turns?before=${first.earliestSeq}&limit=20`)).body.data;
  assert.deepEqual(earlier.turns.map((t) => t.input), ['问题 1', '问题 2', '问题 3', '问题 4', '问题 5', '问题 6']);
  assert.equal(earlier.hasMore, false);

  const reply = (await api('GET', `${S('s_turns')}/turns/${last.startSeq}/reply`)).body.data;
  assert.deepEqual([reply.reply, reply.truncated, reply.producedFiles, reply.userMessages.length], [{ text: '最后的回答' }, false, ['out/report.md'], 3]);
  assert.equal(reply.userMessages[0].attachments[0].path, 'uploads/a.png');
  assert.equal((await api('GET', `${S('s_turns')}/turns/999999/reply`)).status, 404);
});
