import protobuf from 'protobufjs';
import { bench, describe } from 'vitest';
import { decodeFrame, encodeFrame, FrameReader, FrameType } from './frame';
import { decodeEvent, encodeCmd } from './messages';
import { utf8Decode, utf8Encode } from './utf8';
import { WireWriter } from './wire';

// Throughput of the wire on the three message sizes the clients see: a command (≈200 B), a chat event
// batch (≈20 KB) and a file chunk (≈4 MB), next to protobufjs encoding and decoding the same messages
// (field numbers and types as the gateway's, built by reflection).
const PbCmd = new protobuf.Type('Cmd')
  .add(new protobuf.Field('t', 1, 'uint64'))
  .add(new protobuf.Field('nonce', 2, 'string'))
  .add(new protobuf.Field('reqId', 3, 'string'))
  .add(new protobuf.Field('type', 4, 'string'))
  .add(new protobuf.Field('clientId', 5, 'string'))
  .add(new protobuf.Field('nodeId', 6, 'string'))
  .add(new protobuf.Field('projectId', 7, 'string'))
  .add(new protobuf.Field('sessionId', 8, 'string'))
  .add(new protobuf.Field('payload', 9, 'bytes'))
  .add(new protobuf.Field('timeoutMs', 10, 'uint64'));
const PbEvent = new protobuf.Type('Event')
  .add(new protobuf.Field('seq', 1, 'uint64'))
  .add(new protobuf.Field('ts', 2, 'uint64'))
  .add(new protobuf.Field('type', 3, 'string'))
  .add(new protobuf.Field('projectId', 4, 'string'))
  .add(new protobuf.Field('sessionId', 5, 'string'))
  .add(new protobuf.Field('data', 6, 'bytes'))
  .add(new protobuf.Field('nodeId', 7, 'string'));
new protobuf.Root().define('vy').add(PbCmd).add(PbEvent);

const SIZES = [
  ['200 B', 200],
  ['20 KB', 20 * 1024],
  ['4 MB', 4 * 1024 * 1024],
] as const;

function jsonText(size: number): string {
  const unit = '{"type":"text_delta","data":{"delta":"今天 weather ok"}},';
  return ('{"vyBatch":[' + unit.repeat(Math.ceil(size / unit.length))).slice(0, size - 2) + ']}';
}

function eventPayload(data: Uint8Array): Uint8Array {
  const w = new WireWriter(data.length + 64);
  w.uint64Field(1, 123456).uint64Field(2, 1700000000000).stringField(3, 'text_delta');
  w.stringField(4, 'proj-1').stringField(5, 'sess-1').bytesField(6, data).stringField(7, 'node-1');
  return w.finish();
}

for (const [label, size] of SIZES) {
  const text = jsonText(size);
  const data = utf8Encode(text);
  const eventFrame = encodeFrame({ type: FrameType.EVENT, seq: 0, payload: eventPayload(data) });

  describe(`${label} message`, () => {
    bench('encode CMD frame (text → UTF-8 → fields → frame)', () => {
      const payload = encodeCmd({
        t: 1700000000000,
        nonce: 'req-abc',
        reqId: 'req-abc',
        type: 'write_file',
        clientId: 'term-x1y2z3',
        nodeId: 'node-1',
        projectId: 'proj-1',
        payload: utf8Encode(text),
      });
      encodeFrame({ type: FrameType.CMD, seq: 0, payload });
    });

    bench('protobufjs: encode the same CMD, then frame it', () => {
      const payload = PbCmd.encode({
        t: 1700000000000,
        nonce: 'req-abc',
        reqId: 'req-abc',
        type: 'write_file',
        clientId: 'term-x1y2z3',
        nodeId: 'node-1',
        projectId: 'proj-1',
        payload: utf8Encode(text),
      }).finish();
      encodeFrame({ type: FrameType.CMD, seq: 0, payload });
    });

    bench('decode EVENT frame (frame → fields → UTF-8 text)', () => {
      utf8Decode(decodeEvent(decodeFrame(eventFrame).payload).data);
    });

    bench('protobufjs: decode the same EVENT frame', () => {
      const m = PbEvent.decode(decodeFrame(eventFrame).payload) as unknown as { data: Uint8Array };
      utf8Decode(m.data);
    });

    // The same without the text conversion, which the platform does and which costs the same on either
    // side: what the codec itself adds, next to one plain copy of the payload.
    bench('encode CMD frame from ready UTF-8 bytes', () => {
      const payload = encodeCmd({
        t: 1700000000000,
        nonce: 'req-abc',
        reqId: 'req-abc',
        type: 'write_file',
        clientId: 'term-x1y2z3',
        nodeId: 'node-1',
        projectId: 'proj-1',
        payload: data,
      });
      encodeFrame({ type: FrameType.CMD, seq: 0, payload });
    });

    bench('protobufjs: encode the same CMD from ready bytes, then frame it', () => {
      const payload = PbCmd.encode({
        t: 1700000000000,
        nonce: 'req-abc',
        reqId: 'req-abc',
        type: 'write_file',
        clientId: 'term-x1y2z3',
        nodeId: 'node-1',
        projectId: 'proj-1',
        payload: data,
      }).finish();
      encodeFrame({ type: FrameType.CMD, seq: 0, payload });
    });

    bench('decode EVENT frame to its bytes (no text)', () => {
      decodeEvent(decodeFrame(eventFrame).payload);
    });

    bench('protobufjs: decode the same EVENT frame to its bytes', () => {
      PbEvent.decode(decodeFrame(eventFrame).payload);
    });

    bench('reference: one plain copy of the payload bytes', () => {
      data.slice();
    });

    bench('split EVENT frame from 64 KB chunks', () => {
      const reader = new FrameReader();
      for (let pos = 0; pos < eventFrame.length; pos += 65536) {
        reader.push(eventFrame.subarray(pos, pos + 65536));
        reader.nextFrame();
      }
    });
  });
}
