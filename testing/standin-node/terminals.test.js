import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandinNode } from './index.js';

let node;
before(async () => {
  node = await startStandinNode();
});
after(async () => {
  await node.stop();
});

const api = (method, p, body) => node.request(method, p, { body });

// Reads the terminal stream until `done(bytes, records)` holds; answers the raw records of the terminal.
async function readUntil(stream, id, done) {
  const chunks = [];
  // next() by hand: leaving a for-await loop would close the stream for the next read.
  for (;;) {
    const { value: r, done: ended } = await stream.records.next();
    if (ended) break;
    if (r.data.terminalId !== id || r.data.kind !== 'data') continue;
    chunks.push(Buffer.from(r.data.data, 'base64'));
    if (done(Buffer.concat(chunks))) return chunks;
  }
  throw new Error('stream ended');
}

test('a pseudo-terminal: raw bytes out, a resize the shell sees, typed commands in the history', async () => {
  const stream = node.openSse('/api/v1/terminals/stream');
  const term = (await api('POST', '/api/v1/terminals', { label: 'pty' })).body.data.terminal;
  assert.equal(term.pty, true);
  assert.equal((await api('POST', `/api/v1/terminals/${term.id}/resize`, { cols: 101, rows: 33 })).status, 200);
  await api('POST', `/api/v1/terminals/${term.id}/input`, { data: 'stty size\r' });
  await readUntil(stream, term.id, (b) => b.toString().includes('33 101'));

  // Two writes with a pause between: the character's bytes arrive in two records, untouched.
  await api('POST', `/api/v1/terminals/${term.id}/input`, { data: "printf '\\344\\275'; sleep 0.3; printf '\\240 done\\n'\r" });
  const chunks = await readUntil(stream, term.id, (b) => b.includes(Buffer.from('你 done')));
  assert.ok(chunks.some((c) => c.at(-1) === 0xbd), 'a record ends inside the character');
  stream.close();

  const replay = (await api('GET', `/api/v1/terminals/${term.id}/replay`)).body.data;
  assert.equal(replay.meta.pty, true);
  assert.ok(replay.output.includes('你 done'));
  const history = (await api('GET', `/api/v1/terminals/${term.id}/history?limit=500`)).body.data.records;
  assert.ok(history.some((r) => r.t === 'cmd' && r.cmd === 'stty size'));
  const listed = (await api('GET', '/api/v1/terminals')).body.data.terminals.find((t) => t.id === term.id);
  assert.deepEqual([listed.cols, listed.rows], [101, 33]);

  const closed = (await api('POST', `/api/v1/terminals/${term.id}/close`)).body.data.terminal;
  assert.equal(closed.status, 'exited');
  assert.equal((await api('DELETE', `/api/v1/terminals/${term.id}`)).status, 200);
});

test('the "lines" setting gives terminals without a pseudo-terminal', async () => {
  await api('POST', '/__standin/config', { terminals: 'lines' });
  try {
    const stream = node.openSse('/api/v1/terminals/stream');
    const term = (await api('POST', '/api/v1/terminals', {})).body.data.terminal;
    assert.equal((await api('GET', `/api/v1/terminals/${term.id}/replay`)).body.data.meta.pty, false);
    await api('POST', `/api/v1/terminals/${term.id}/input`, { data: 'echo plain-$((1+1))\n' });
    await readUntil(stream, term.id, (b) => b.toString().includes('plain-2'));
    stream.close();
  } finally {
    await api('POST', '/__standin/config', { terminals: 'ok' });
  }
});
