import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandinNode } from './index.js';

let node;
before(async () => {
  node = await startStandinNode();
});
after(() => node.stop());

test('a chat\'s provider stays when only its model changes; "" returns it to the project\'s configuration', async () => {
  const headers = { 'X-Project-Id': 'desktop' };
  await node.request('PUT', '/api/v1/node/llm', {
    body: { providers: [{ id: 'work', name: 'Work', type: 'openai', model: 'w-1', models: ['w-1', 'w-2'], apiKey: 'k' }] },
  });
  const id = (await node.request('POST', '/api/v1/sessions', { body: {}, headers })).body.data.sessionId;
  const llm = (body) => node.request('PATCH', `/api/v1/sessions/${id}/llm`, { body, headers });
  const state = async () => (await node.request('GET', `/api/v1/sessions/${id}/state`, { headers })).body.data;

  assert.deepEqual((await llm({ providerId: 'work' })).body.data, { model: 'w-1' });
  await llm({ model: 'w-2' });
  assert.deepEqual([(await state()).providerId, (await state()).model], ['work', 'w-2']);
  await llm({ providerId: '' });
  assert.equal((await state()).providerId, null);
  assert.equal((await llm({ providerId: 'gone' })).status, 400);
});
