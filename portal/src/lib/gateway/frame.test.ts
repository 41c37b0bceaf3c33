import { describe, expect, it } from 'vitest';
import { FrameError } from './errors';
import { decodeFrame, encodeFrame, FrameReader, FrameType, MAX_FRAME_PAYLOAD } from './frame';
import {
  decodeAck,
  decodeAuthOk,
  decodeEvent,
  decodeNodeState,
  decodeNotify,
  decodeSnapshot,
  decodeTerminal,
  encodeCmd,
  encodeResume,
  encodeSubscribe,
  encodeTerminal,
} from './messages';
import { utf8Decode, utf8Encode } from './utf8';
import { WireReader, WireType } from './wire';

// Byte vectors written by hand from the frame layout (ASCII letters as their codes), never produced by
// the encoder under test.
const hex = (s: string) => Uint8Array.from(s.split(/\s+/).filter(Boolean).map((b) => parseInt(b, 16)));
const toHex = (b: Uint8Array) => Array.from(b, (x) => x.toString(16).padStart(2, '0')).join(' ');
const text = (b: Uint8Array) => utf8Decode(b);

describe('frames of every type, against hand-made bytes', () => {
  const cmdPayload = '08 01  12 01 61  1a 01 61  22 01 78  2a 01 63  32 01 6e  4a 02 7b 7d';
  const vectors: Array<[keyof typeof FrameType, string, string]> = [
    ['COMPRESSED', '56 59 10 00 01 aa', 'aa'],
    ['AUTH', '56 59 11 00 03 01 02 ff', '01 02 ff'],
    ['SNAPSHOT', '56 59 12 00 08 0a 04 0a 02 6e 31 10 0c', '0a 04 0a 02 6e 31 10 0c'],
    ['STATUS', '56 59 13 00 06 0a 02 6e 31 10 01', '0a 02 6e 31 10 01'],
    ['INFO', '56 59 14 00 00', ''],
    ['EVENT', '56 59 15 2a 02 08 07', '08 07'],
    ['NOTIFY', '56 59 16 00 02 08 07', '08 07'],
    ['CMD', '56 59 17 00 15 ' + cmdPayload, cmdPayload],
    ['ACK', '56 59 18 00 02 18 01', '18 01'],
    ['SUBSCRIBE', '56 59 19 00 03 0a 01 61', '0a 01 61'],
    ['UNSUBSCRIBE', '56 59 1a 00 00', ''],
    ['RESUME', '56 59 1b 00 02 08 29', '08 29'],
    ['PING', '56 59 1c 00 00', ''],
    ['PONG', '56 59 1d ac 02 00', ''],
    ['AUTH_OK', '56 59 1e 00 02 08 01', '08 01'],
    ['TERMINAL', '56 59 1f 00 05 1a 03 61 62 63', '1a 03 61 62 63'],
  ];

  it.each(vectors)('%s', (name, frameHex, payloadHex) => {
    const frame = decodeFrame(hex(frameHex));
    expect(frame.type).toBe(FrameType[name]);
    expect(toHex(frame.payload)).toBe(toHex(hex(payloadHex)));
    // Clients send seq 0; these vectors carry their own seq so that it survives re-encoding.
    expect(toHex(encodeFrame(frame))).toBe(toHex(hex(frameHex)));
  });

  it('an empty PING with seq 0 is exactly five bytes', () => {
    expect(toHex(encodeFrame({ type: FrameType.PING, seq: 0, payload: new Uint8Array(0) }))).toBe('56 59 1c 00 00');
  });
});

describe('messages, against hand-made payloads', () => {
  it('CMD writes fields 1 to 6 and 9 in order, leaving out the empty ones', () => {
    const payload = encodeCmd({ t: 1, nonce: 'a', reqId: 'a', type: 'x', clientId: 'c', nodeId: 'n', payload: utf8Encode('{}') });
    expect(toHex(payload)).toBe(toHex(hex('08 01 12 01 61 1a 01 61 22 01 78 2a 01 63 32 01 6e 4a 02 7b 7d')));
    const full = encodeCmd({
      t: 1700000000000,
      nonce: 'r',
      reqId: 'r',
      type: 'x',
      clientId: 'c',
      nodeId: 'n',
      projectId: 'p',
      sessionId: 's',
      payload: utf8Encode('{}'),
      timeoutMs: 60000,
    });
    expect(toHex(full)).toBe(
      toHex(hex('08 80 d0 95 ff bc 31 12 01 72 1a 01 72 22 01 78 2a 01 63 32 01 6e 3a 01 70 42 01 73 4a 02 7b 7d 50 e0 d4 03')),
    );
  });

  it('ACK', () => {
    const ack = decodeAck(hex('0a 02 72 31 12 01 78 18 01 22 02 65 65 2a 07 7b 22 61 22 3a 31 7d'));
    expect({ ...ack, data: text(ack.data) }).toEqual({ reqId: 'r1', type: 'x', ok: true, error: 'ee', data: '{"a":1}' });
    // Field 3 arriving as LEN is skipped by its own wire type, so ok keeps its default.
    expect(decodeAck(hex('1a 01 01 0a 01 72'))).toMatchObject({ ok: false, reqId: 'r' });
    expect(decodeAck(new Uint8Array(0))).toMatchObject({ reqId: '', type: '', ok: false });
  });

  it.each([
    ['a wire type the format does not have', '0e', '不支持的 wire type: 6'],
    ['a field that runs past the payload', '0a 05 72', '读取越界：需要 5 字节，剩余 1'],
    ['a text that is not UTF-8', '0a 01 ff', '非法 UTF-8 起始字节 0xff'],
  ])('a payload with %s fails cleanly', (_name, input, message) => {
    expect(() => decodeAck(hex(input))).toThrow(message);
  });

  it('EVENT and NOTIFY, with an unknown field skipped', () => {
    const body =
      '08 ac 02  10 80 d0 95 ff bc 31  1a 02 74 64  22 02 70 31  2a 02 73 31  32 02 7b 7d  3a 02 6e 31  f8 01 05';
    const ev = decodeEvent(hex(body));
    expect({ ...ev, data: text(ev.data) }).toEqual({
      seq: 300,
      ts: 1700000000000,
      type: 'td',
      projectId: 'p1',
      sessionId: 's1',
      data: '{}',
      nodeId: 'n1',
    });
    const no = decodeNotify(hex(body));
    expect(no).toMatchObject({ seq: 300, ts: 1700000000000, kind: 'td', projectId: 'p1', sessionId: 's1', nodeId: 'n1' });
  });

  it('AUTH_OK accepted and refused', () => {
    expect(decodeAuthOk(hex('08 01 18 80 d0 95 ff bc 31 20 03'))).toEqual({ ok: true, error: '', serverTs: 1700000000000, caps: 3 });
    expect(decodeAuthOk(hex('12 07 65 78 70 69 72 65 64'))).toEqual({ ok: false, error: 'expired', serverTs: 0, caps: 0 });
  });

  it('TERMINAL both ways; channel and session only when set', () => {
    const out = encodeTerminal({ nodeId: 'n', terminalId: 't1', kind: 'data', data: hex('68 69'), seq: 5 });
    expect(toHex(out)).toBe(toHex(hex('0a 01 6e 12 02 74 31 1a 04 64 61 74 61 22 02 68 69 28 05')));
    const signal = encodeTerminal({ nodeId: 'n', terminalId: '', kind: 'p2p_bye', data: new Uint8Array(0), channel: 2, session: 'p2p_x' });
    expect(toHex(signal)).toBe(toHex(hex('0a 01 6e 1a 07 70 32 70 5f 62 79 65 30 02 3a 05 70 32 70 5f 78')));
    expect(decodeTerminal(signal)).toMatchObject({ nodeId: 'n', terminalId: '', kind: 'p2p_bye', channel: 2, session: 'p2p_x', seq: 0 });
  });

  it('NodeState and its identity mark', () => {
    const state = hex('0a 02 6e 31 10 01 18 05 22 01 6c 2a 01 31 32 01 69 3a 02 7b 7d 48 01');
    const s = decodeNodeState(state);
    expect({ ...s, detail: text(s.detail) }).toEqual({
      nodeId: 'n1',
      online: true,
      lastSeen: 5,
      platform: 'l',
      version: '1',
      ip: 'i',
      detail: '{}',
    });
    expect(decodeNodeState(hex('0a 01 6e 48 00')).nodeId).toBe('n');
    expect(() => decodeNodeState(hex('0a 01 6e 48 02'))).toThrow(
      'NodeState 帧的身份标记不符（msg_kind=2，期望 1）：很可能用错了解码器',
    );
  });

  it('SNAPSHOT of two nodes and a cursor', () => {
    const snap = decodeSnapshot(hex('0a 04 0a 02 6e 31  0a 06 0a 02 6e 32 10 01  10 0c'));
    expect(snap.seq).toBe(12);
    expect(snap.nodes.map((n) => [n.nodeId, n.online])).toEqual([
      ['n1', false],
      ['n2', true],
    ]);
  });

  it('SUBSCRIBE and RESUME', () => {
    expect(toHex(encodeSubscribe(['a', 'b'], true))).toBe('0a 01 61 0a 01 62 10 01');
    expect(toHex(encodeSubscribe(['a']))).toBe('0a 01 61');
    expect(toHex(encodeResume(41, ['n']))).toBe('08 29 12 01 6e');
    expect(toHex(encodeResume(0, ['n']))).toBe('12 01 6e');
  });
});

describe('decodeFrame refuses malformed frames', () => {
  it.each([
    ['too short', '56 59 1c 00', '帧过短: 4 字节'],
    ['bad magic', '41 42 15 00 00', 'magic 不符（非本协议流量）'],
    ['version 2', '56 59 25 00 00', '不支持的协议版本: 2'],
    ['length beyond the bytes', '56 59 15 00 01', 'len(1) 与剩余字节(0)不符'],
    ['bytes beyond the length', '56 59 15 00 00 aa', 'len(0) 与剩余字节(1)不符'],
    ['header varint of ten continuation bytes', '56 59 15 ff ff ff ff ff ff ff ff ff ff', '帧头解析失败: varint 超过 10 字节'],
    ['truncated header varint', '56 59 15 00 80', '帧头解析失败: varint 越界'],
    ['length above 16 MiB', '56 59 15 00 81 80 80 08', '载荷超限: 16777217 > 16777216'],
  ])('%s', (_name, input, message) => {
    const run = () => decodeFrame(hex(input));
    expect(run).toThrow(FrameError);
    expect(run).toThrow(message);
  });

  it('encodeFrame refuses a bad type and an oversize payload', () => {
    expect(() => encodeFrame({ type: 16, seq: 0, payload: new Uint8Array(0) })).toThrow('非法帧类型: 16');
    const big = new Uint8Array(MAX_FRAME_PAYLOAD + 1);
    expect(() => encodeFrame({ type: 5, seq: 0, payload: big })).toThrow('载荷超限: 16777217 > 16777216');
    expect(encodeFrame({ type: 5, seq: 0, payload: big.subarray(1) }).length).toBe(MAX_FRAME_PAYLOAD + 8);
  });
});

describe('FrameReader', () => {
  const frameA = hex('56 59 1f 00 05 1a 03 61 62 63');
  const frameB = hex('56 59 1c 00 00');

  it('waits for a frame split into chunks, then answers it', () => {
    const r = new FrameReader();
    r.push(frameA.subarray(0, 2));
    expect(r.nextFrame()).toBeNull();
    r.push(frameA.subarray(2, 5));
    expect(r.nextFrame()).toBeNull();
    r.push(frameA.subarray(5));
    const f = r.nextFrame();
    expect(f && [f.type, toHex(f.payload)]).toEqual([15, '1a 03 61 62 63']);
    expect(r.buffered).toBe(0);
  });

  it('answers two frames of one chunk one per call, with payloads that outlive the buffer', () => {
    const r = new FrameReader();
    r.push(new Uint8Array([...frameA, ...frameB]));
    const a = r.nextFrame();
    const b = r.nextFrame();
    expect([a?.type, b?.type, r.nextFrame()]).toEqual([15, 12, null]);
    r.push(new Uint8Array(64).fill(0x56));
    expect(toHex(a!.payload)).toBe('1a 03 61 62 63');
  });

  it('waits on a header varint that is still arriving', () => {
    const r = new FrameReader();
    r.push(hex('56 59 15 80 80'));
    expect(r.nextFrame()).toBeNull();
    r.push(hex('00 00'));
    expect(r.nextFrame()?.seq).toBe(0);
  });

  it.each([
    ['ten 0xff as seq', '56 59 15 ff ff ff ff ff ff ff ff ff ff', '帧头 varint 非法: seq'],
    ['a seq above 2^53 − 1', '56 59 15 80 80 80 80 80 80 80 10 00', '帧头 varint 非法: seq'],
    ['a bad length varint', '56 59 15 00 ff ff ff ff ff ff ff ff ff 02', '帧头 varint 非法: len'],
    ['an oversize length', '56 59 15 00 81 80 80 08', '载荷超限: 16777217 > 16777216'],
    ['bad magic', '00 00 15 00 00', 'magic 不符（非本协议流量）'],
  ])('fails on %s, and resynchronises after reset', (_name, input, message) => {
    const r = new FrameReader();
    r.push(hex(input));
    expect(() => r.nextFrame()).toThrow(message);
    r.reset();
    r.push(frameB);
    expect(r.nextFrame()?.type).toBe(FrameType.PING);
  });

  it('refuses to buffer past its maximum, without keeping the chunk', () => {
    const r = new FrameReader(16);
    r.push(new Uint8Array(10));
    expect(() => r.push(new Uint8Array(7))).toThrow('接收缓冲超限: 17 > 16');
    expect(r.buffered).toBe(10);
  });
});

describe('framing encoder payloads in place', () => {
  const cmd = (payload: Uint8Array) =>
    encodeCmd({ t: 1, nonce: 'a', reqId: 'a', type: 'x', clientId: 'c', nodeId: 'n', payload });
  const ownsItsBuffer = (frame: Uint8Array) => frame.byteOffset === 0 && frame.buffer.byteLength === frame.length;

  it('a fresh payload becomes its frame; framing it again, or after another frame, copies and leaves earlier frames intact', () => {
    const payload = cmd(utf8Encode('{}'));
    const first = encodeFrame({ type: FrameType.CMD, seq: 0, payload });
    expect(toHex(first)).toBe(toHex(hex('56 59 17 00 15 08 01 12 01 61 1a 01 61 22 01 78 2a 01 63 32 01 6e 4a 02 7b 7d')));
    const again = encodeFrame({ type: FrameType.EVENT, seq: 0, payload });
    expect(toHex(again.subarray(0, 5))).toBe('56 59 15 00 15');
    expect(toHex(first.subarray(0, 5))).toBe('56 59 17 00 15');

    const late = cmd(utf8Encode('{}'));
    encodeFrame({ type: FrameType.PING, seq: 0, payload: new Uint8Array(0) });
    expect(decodeFrame(encodeFrame({ type: FrameType.CMD, seq: 0, payload: late })).payload).toEqual(late);
    const numbered = cmd(utf8Encode('{}'));
    expect(decodeFrame(encodeFrame({ type: FrameType.CMD, seq: 300, payload: numbered }))).toEqual({ type: 7, seq: 300, payload: numbered });
    for (const f of [first, again]) expect(ownsItsBuffer(f)).toBe(true);
  });

  it('large CMD and TERMINAL payloads survive the trip, each frame in a buffer of its own', () => {
    const data = Uint8Array.from({ length: 300_000 }, (_, i) => (i * 7) & 0xff);
    const frame = encodeFrame({ type: FrameType.CMD, seq: 0, payload: cmd(data) });
    expect(ownsItsBuffer(frame)).toBe(true);
    const fields = new Map<number, Uint8Array | number>();
    const r = new WireReader(decodeFrame(frame).payload);
    while (!r.eof) {
      const t = r.tag();
      fields.set(t.field, t.wireType === WireType.LEN ? r.lenPrefixed() : r.u64());
    }
    expect(fields.get(9)).toEqual(data);
    expect([fields.get(1), text(fields.get(6) as Uint8Array)]).toEqual([1, 'n']);

    const term = { nodeId: 'n', terminalId: 't1', kind: 'data', data, seq: 3, channel: 0, session: 's' };
    const termFrame = encodeFrame({ type: FrameType.TERMINAL, seq: 0, payload: encodeTerminal(term) });
    expect(ownsItsBuffer(termFrame)).toBe(true);
    expect(decodeTerminal(decodeFrame(termFrame).payload)).toEqual(term);
  });
});
