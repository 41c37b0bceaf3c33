import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { HANG_MS } from './check-helpers.js';
import { startStandinNode } from './index.js';

// Chats live in the data folder: a node started again on the same folder shows the chats made before,
// with their whole history; a turn the stop cut short comes back interrupted; a reset forgets them.
test('chats survive a restart on the same data folder, a cut-off turn comes back interrupted', async () => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-chats-'));
  const env = { VYSTANDIN_SEED: 'empty', VYSTANDIN_AGENT_STEP_MS: '5' };
  let node = await startStandinNode({ dataDir, env });
  const api = (method, p, body) => node.request(method, p, { body });
  const S = (sid) => `/api/v1/sessions/${sid}`;
  const until = async (what, check) => {
    for (const deadline = Date.now() + HANG_MS; Date.now() < deadline; await new Promise((r) => setTimeout(r, 50))) {
      const got = await check();
      if (got) return got;
    }
    throw new Error(`timed out waiting for ${what}`);
  };
  try {
    const chat = async (name) => {
      const sid = (await api('POST', '/api/v1/sessions', {})).body.data.sessionId;
      await api('PATCH', S(sid), { name });
      return sid;
    };
    const sid = await chat('Kept chat');
    assert.equal((await api('POST', `${S(sid)}/turns`, { input: '[plain] hello there' })).status, 200);
    await until('the turn to end', async () => (await api('GET', `${S(sid)}/state`)).body.data.status === 'completed');
    const before = (await api('GET', `${S(sid)}/events?limit=500`)).body.data;

    const slowId = await chat('Cut short');
    await api('POST', `${S(slowId)}/turns`, { input: '[slow:50] a long one' });
    await until('the slow turn to run', async () => (await api('GET', `${S(slowId)}/state`)).body.data.status === 'running');

    await node.stop();
    node = await startStandinNode({ dataDir, env });
    const list = (await api('GET', '/api/v1/sessions')).body.data;
    assert.deepEqual(list.map((s) => s.name).sort(), ['Cut short', 'Kept chat']);
    const kept = (await api('GET', `${S(sid)}/state`)).body.data;
    assert.deepEqual([kept.status, kept.messageCount], ['completed', before.events.filter((e) => e.type === 'turn_start' || e.type === 'assistant_message').length]);
    assert.deepEqual((await api('GET', `${S(sid)}/events?limit=500`)).body.data, before);
    assert.equal((await api('GET', `${S(slowId)}/state`)).body.data.status, 'interrupted');

    // The chat goes on where it was: the next turn's events follow the kept ones.
    await api('POST', `${S(sid)}/turns`, { input: '[plain] again' });
    await until('the second turn to end', async () => (await api('GET', `${S(sid)}/state`)).body.data.status === 'completed');
    const after = (await api('GET', `${S(sid)}/events?limit=500`)).body.data.events;
    assert.ok(after.length > before.events.length);
    assert.deepEqual(after.map((e) => e.seq), after.map((_, i) => i + 1));

    await api('POST', '/__standin/reset', {});
    assert.equal(fs.existsSync(path.join(dataDir, 'chats.json')), false);
  } finally {
    await node.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});

test('a damaged chats file is ignored: the node starts with its seeded chats', async () => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-chats-'));
  fs.writeFileSync(path.join(dataDir, 'chats.json'), '{"format": 1, "sessions": [');
  const node = await startStandinNode({ dataDir });
  try {
    const list = (await node.request('GET', '/api/v1/sessions')).body.data;
    assert.deepEqual(list.map((s) => s.sessionId).sort(), ['s_seed_done', 's_seed_empty']);
  } finally {
    await node.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
