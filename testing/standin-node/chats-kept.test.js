import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { HANG_MS } from './check-helpers.js';
import { startStandinNode } from './index.js';
import { MAX_CHATS_BYTES } from './lib/chat-files.js';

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

// Whatever stands where the chats are kept, the node starts with its seeded chats, and what stood there is
// kept aside rather than overwritten by the next save.
test('an unusable chats file is kept aside: the node starts with its seeded chats', async () => {
  const cases = [
    ['truncated', (file) => fs.writeFileSync(file, '{"format": 1, "sessions": [')],
    ['a pipe', (file) => execFileSync('mkfifo', [file])],
    ['a link to an endless device', (file) => fs.symlinkSync('/dev/zero', file)],
    ['too large', (file) => fs.truncateSync((fs.writeFileSync(file, ''), file), MAX_CHATS_BYTES + 1)],
  ];
  for (const [name, plant] of cases) {
    const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-chats-'));
    const file = path.join(dataDir, 'chats.json');
    plant(file);
    const planted = fs.lstatSync(file);
    const node = await startStandinNode({ dataDir, timeoutMs: 60_000 });
    try {
      const list = (await node.request('GET', '/api/v1/sessions')).body.data;
      assert.deepEqual(list.map((s) => s.sessionId).sort(), ['s_seed_done', 's_seed_empty'], name);
      const aside = fs.readdirSync(dataDir).filter((f) => f.startsWith('chats.json.broken-'));
      assert.equal(aside.length, 1, name);
      assert.equal(fs.lstatSync(path.join(dataDir, aside[0])).ino, planted.ino, `${name}: kept as it was`);
    } finally {
      await node.stop();
      fs.rmSync(dataDir, { recursive: true, force: true });
    }
  }
});

// A chat the node has answered for is on disk: killed at once after its answer, the node still has it.
test('a chat the node confirmed survives the node being killed right after', async () => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'standin-chats-'));
  const env = { VYSTANDIN_SEED: 'empty' };
  try {
    const made = [];
    for (let round = 0; round < 5; round++) {
      const node = await startStandinNode({ dataDir, env, timeoutMs: 60_000 });
      const sid = (await node.request('POST', '/api/v1/sessions', { body: {} })).body.data.sessionId;
      await node.request('PATCH', `/api/v1/sessions/${sid}`, { body: { name: `chat ${round}` } });
      made.push(`chat ${round}`);
      node.child.kill('SIGKILL');
      await node.exited;
      await node.stop();
    }
    const node = await startStandinNode({ dataDir, env, timeoutMs: 60_000 });
    try {
      const list = (await node.request('GET', '/api/v1/sessions')).body.data;
      assert.deepEqual(list.map((s) => s.name).sort(), made);
    } finally {
      await node.stop();
    }
  } finally {
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
