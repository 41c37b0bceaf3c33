import { describe, expect, it } from 'vitest';
import { parseSseBlock, recordJson, SseDecoder, SseTextParser, type SseRecord } from './sse';

describe('parseSseBlock', () => {
  it.each<[string, string, SseRecord[]]>([
    ['event and data', 'event: x\ndata: {"a":1}', [{ event: 'x', data: '{"a":1}' }]],
    ['data lines joined without separator', 'event: x\ndata: {"a":\ndata: 1}', [{ event: 'x', data: '{"a":1}' }]],
    ['only a comment', ': keep-alive', []],
    ['comment between fields', 'data: 1\n: ping\ndata: 2', [{ data: '12' }]],
    ['no space after colon', 'data:{"b":2}', [{ data: '{"b":2}' }]],
    ['only one leading space removed', 'data:  x', [{ data: ' x' }]],
    ['field without colon', 'data\nevent: e', [{ data: '', event: 'e' }]],
    ['id kept with its record', 'id: 7\nevent: e\ndata: 1', [{ id: '7', event: 'e', data: '1' }]],
    ['id alone is no record', 'id: 7', []],
    ['event without data is a record', 'event: ping', [{ event: 'ping' }]],
    ['unknown fields ignored', 'retry: 10\nfoo: bar\ndata: 1', [{ data: '1' }]],
    ['look-alike field names ignored', 'datax: 1\nevents: 2\nidx: 3\ndata: ok', [{ data: 'ok' }]],
    ['empty line ends a record', 'data: 1\n\ndata: 2\n', [{ data: '1' }, { data: '2' }]],
    ['empty block', '', []],
  ])('%s', (_name, block, records) => {
    expect(parseSseBlock(block)).toEqual(records);
  });
});

describe('recordJson', () => {
  it('answers the data as JSON, nothing for records without data or with broken JSON', () => {
    expect(recordJson({ data: '{"x":1}' })).toEqual({ x: 1 });
    expect(recordJson({ event: 'x' })).toBeUndefined();
    expect(recordJson({ data: '{"x":' })).toBeUndefined();
  });
});

const STREAM =
  ': hello\n\n' +
  'event: assistant_delta\ndata: {"sessionId":"s1","seq":1,"data":{"text":"你好，世界 🌍"}}\n\n' +
  'event: tool_started\ndata: {"sessionId":"s1",\ndata: "seq":2}\n\n' +
  'event: ping\n\n' +
  'data: {"sessionId":"s2","seq":3}\n\n' +
  'data: not json\n\n';

function recordsOf(chunks: Uint8Array[]): SseRecord[] {
  const out: SseRecord[] = [];
  const decoder = new SseDecoder((r) => out.push(r));
  for (const c of chunks) decoder.push(c);
  return out;
}

describe('streaming framing', () => {
  const bytes = new TextEncoder().encode(STREAM);
  const whole = recordsOf([bytes]);

  it('finds every record of the whole stream', () => {
    expect(whole.map((r) => r.event ?? '')).toEqual(['assistant_delta', 'tool_started', 'ping', '', '']);
    expect(recordJson(whole[0]!)).toMatchObject({ data: { text: '你好，世界 🌍' } });
    expect(recordJson(whole[1]!)).toEqual({ sessionId: 's1', seq: 2 });
  });

  it('gives the same records when the stream is cut at any byte, even inside a character', () => {
    for (let cut = 1; cut < bytes.length; cut++) {
      expect(recordsOf([bytes.subarray(0, cut), bytes.subarray(cut)]), `cut at ${cut}`).toEqual(whole);
    }
  });

  it('gives the same records when the stream arrives one byte at a time', () => {
    const single = Array.from(bytes, (b) => Uint8Array.of(b));
    expect(recordsOf(single)).toEqual(whole);
  });

  it('holds a record until the end of its block arrives, also when the separator is split', () => {
    const records: SseRecord[] = [];
    const parser = new SseTextParser((r) => records.push(r));
    parser.push('data: 1\n');
    parser.push('data: 2');
    expect(records).toEqual([]);
    parser.push('\n');
    expect(records).toEqual([]);
    parser.push('\nda');
    expect(records).toEqual([{ data: '12' }]);
    parser.push('ta: 3\n\n');
    expect(records).toEqual([{ data: '12' }, { data: '3' }]);
  });

  it('reads a block the same whether streamed or parsed whole', () => {
    const block = 'id: 1\nevent: e\n: note\ndata: {"a":\ndata: 1}';
    const records: SseRecord[] = [];
    const parser = new SseTextParser((r) => records.push(r));
    for (const ch of block + '\n\n') parser.push(ch);
    expect(records).toEqual(parseSseBlock(block));
  });
});
