import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as F from './frames.js';

// The stand-in's codec against bytes written by hand from the frame layout.
const hex = (s) => Buffer.from(s.replace(/\s+/g, ''), 'hex');

test('frames and messages match the hand-made layout', () => {
  assert.deepEqual(F.encodeFrame(F.T.PING), hex('56 59 1c 00 00'));
  assert.deepEqual(F.encodeFrame(F.T.PONG, Buffer.alloc(0), 300), hex('56 59 1d ac 02 00'));
  assert.deepEqual(F.encodeSubscribe(['a', 'b'], true), hex('0a 01 61 0a 01 62 10 01'));
  assert.deepEqual(F.encodeResume(41, ['n']), hex('08 29 12 01 6e'));
  assert.deepEqual(F.encodeAuthOk({ ok: true, serverTs: 1700000000000, caps: 3 }), hex('08 01 18 80 d0 95 ff bc 31 20 03'));
  assert.deepEqual(
    F.encodeCmd({ t: 1, nonce: 'a', reqId: 'a', type: 'x', clientId: 'c', nodeId: 'n', payload: {} }),
    hex('08 01 12 01 61 1a 01 61 22 01 78 2a 01 63 32 01 6e 4a 02 7b 7d'),
  );
  assert.deepEqual(F.encodeNodeState({ nodeId: 'n1', online: true }), hex('0a 02 6e 31 10 01 48 01'));
  assert.deepEqual(F.encodeSnapshot([{ nodeId: 'n1' }], 12), hex('0a 06 0a 02 6e 31 48 01 10 0c'));
});

test('decoders read hand-made payloads and skip unknown fields', () => {
  assert.deepEqual(F.decodeFrame(hex('56 59 17 00 02 08 01')), { type: 7, seq: 0, payload: hex('08 01') });
  const ack = F.decodeAck(hex('0a 02 72 31 12 01 78 18 01 2a 07 7b 22 61 22 3a 31 7d f8 01 05'));
  assert.deepEqual(ack, { reqId: 'r1', type: 'x', ok: true, error: '', data: { a: 1 } });
  assert.deepEqual(F.decodeResume(hex('08 29 12 01 6e 12 00')), { since: 41, nodeIds: ['n', ''] });
  assert.throws(() => F.decodeFrame(hex('56 59 25 00 00')), /bad version/);
  assert.throws(() => F.decodeFrame(hex('56 59 15 00 01')), /bad length/);
});
