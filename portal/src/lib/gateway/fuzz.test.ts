import { describe, expect, it } from 'vitest';
import { FrameError, Utf8Error, WireError } from './errors';
import { decodeFrame, encodeFrame, FrameReader } from './frame';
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
import { WireReader, WireType, WireWriter } from './wire';

// Seeded, so a failure can be replayed.
function rng(seed: number) {
  let s = seed >>> 0 || 1;
  const next = () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 2 ** 32;
  };
  const int = (n: number) => Math.floor(next() * n);
  const bytes = (n: number) => Uint8Array.from({ length: n }, () => int(256));
  const pick = <T>(xs: readonly T[]) => xs[int(xs.length)];
  const str = (n: number) =>
    Array.from({ length: n }, () => pick(['a', 'Z', '0', '-', 'é', '中', '😀', '\n', '"'])).join('');
  return { next, int, bytes, pick, str };
}

describe('random round trips', () => {
  it('frames of every type and size survive encode and decode, whole and in random chunks', () => {
    const r = rng(7);
    const frames = Array.from({ length: 200 }, () => ({
      type: r.int(16),
      seq: r.pick([0, r.int(1000), Number.MAX_SAFE_INTEGER]),
      payload: r.bytes(r.pick([0, 1, r.int(200), r.int(2000)])),
    }));
    const encoded = frames.map(encodeFrame);
    encoded.forEach((bytes, i) => expect(decodeFrame(bytes)).toEqual(frames[i]));

    const stream = new Uint8Array(encoded.reduce((n, b) => n + b.length, 0));
    encoded.reduce((pos, b) => (stream.set(b, pos), pos + b.length), 0);
    const reader = new FrameReader();
    const out = [];
    for (let pos = 0; pos < stream.length; ) {
      const n = 1 + r.int(700);
      reader.push(stream.subarray(pos, pos + n));
      pos += n;
      for (let f = reader.nextFrame(); f; f = reader.nextFrame()) out.push(f);
    }
    expect(out).toEqual(frames);
  });

  it('message fields survive a trip through the writer and the decoders', () => {
    const r = rng(11);
    for (let i = 0; i < 200; i++) {
      const term = {
        nodeId: r.str(r.int(12)),
        terminalId: r.str(r.int(5)),
        kind: r.str(r.int(8)),
        data: r.bytes(r.int(64)),
        seq: r.int(1e9),
        channel: r.pick([0, 2]),
        session: r.str(r.int(6)),
      };
      expect(decodeTerminal(encodeTerminal(term))).toEqual(term);

      const ev = {
        seq: r.int(1e12),
        ts: r.int(2e12),
        type: r.str(r.int(10)),
        projectId: r.str(r.int(6)),
        sessionId: r.str(r.int(6)),
        data: r.bytes(r.int(40)),
        nodeId: r.str(r.int(6)),
      };
      const w = new WireWriter();
      w.uint64Field(1, ev.seq).uint64Field(2, ev.ts).stringField(3, ev.type).stringField(4, ev.projectId);
      w.stringField(5, ev.sessionId).bytesField(6, ev.data).stringField(7, ev.nodeId);
      expect(decodeEvent(w.finish())).toEqual(ev);
    }
  });

  it('SUBSCRIBE and RESUME keep every node id in order, empty ones included', () => {
    const ids = ['a', '', '节点-1', 'x'.repeat(300)];
    const readStrings = (payload: Uint8Array, field: number) => {
      const rd = new WireReader(payload);
      const got: string[] = [];
      while (!rd.eof) {
        const t = rd.tag();
        if (t.field === field && t.wireType === WireType.LEN) got.push(rd.string());
        else rd.skip(t.wireType);
      }
      return got;
    };
    expect(readStrings(encodeSubscribe(ids), 1)).toEqual(ids);
    expect(readStrings(encodeResume(9, ids), 2)).toEqual(ids);
  });

  it('UTF-8 of random texts', () => {
    const r = rng(3);
    for (let i = 0; i < 300; i++) {
      const t = r.str(r.int(120));
      expect(utf8Decode(utf8Encode(t))).toBe(t);
    }
  });
});

describe('bounded fuzz: random and mutated bytes give clean errors only', () => {
  const decoders = [decodeAck, decodeEvent, decodeNotify, decodeAuthOk, decodeTerminal, decodeNodeState, decodeSnapshot];
  const clean = (e: unknown) => e instanceof FrameError || e instanceof WireError || e instanceof Utf8Error;

  function attempt(fn: () => unknown) {
    try {
      fn();
    } catch (e) {
      if (!clean(e)) throw e;
    }
  }

  // Generous time-out: a loaded machine must not turn a bounded run into a failure.
  it('never throws anything but codec errors, and never buffers past the limit', () => {
    const r = rng(1234);
    const seeds = [
      encodeFrame({ type: 7, seq: 0, payload: encodeCmd({ t: 1, nonce: 'n', reqId: 'r', type: 'get_state', clientId: 'c', nodeId: 'n1', payload: utf8Encode('{"a":"中"}') }) }),
      encodeFrame({ type: 15, seq: 3, payload: encodeTerminal({ nodeId: 'n', terminalId: 't', kind: 'data', data: r.bytes(30) }) }),
      encodeFrame({ type: 2, seq: 0, payload: new Uint8Array([0x0a, 0x06, 0x0a, 0x02, 0x6e, 0x32, 0x10, 0x01, 0x10, 0x0c]) }),
    ];
    const reader = new FrameReader(4096);
    for (let i = 0; i < 10000; i++) {
      let input: Uint8Array;
      if (i % 2 === 0) {
        input = r.bytes(r.int(64));
        if (i % 4 === 0 && input.length >= 3) input.set([0x56, 0x59, 0x10 | r.int(16)]);
      } else {
        input = r.pick(seeds).slice();
        for (let k = 0, n = 1 + r.int(4); k < n; k++) input[r.int(input.length)] = r.int(256);
        if (r.int(4) === 0) input = input.subarray(0, r.int(input.length));
      }
      attempt(() => decodeFrame(input));
      attempt(() => r.pick(decoders)(input));
      attempt(() => r.pick(decoders)(input.subarray(5)));
      attempt(() => utf8Decode(input));
      try {
        reader.push(input);
        for (let n = 0; n < 64 && reader.nextFrame(); n++);
      } catch (e) {
        if (!clean(e)) throw e;
        reader.reset();
      }
      expect(reader.buffered).toBeLessThanOrEqual(4096);
    }
  });
});
