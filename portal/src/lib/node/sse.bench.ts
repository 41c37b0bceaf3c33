// @vitest-environment node
// Throughput of the event-stream framing: 50 MB of events recorded from a scripted agent turn (text and
// reasoning deltas, tool calls, an approval, a question, compaction, an error), cut into 64 KiB network
// chunks that fall anywhere, even inside a character. Our decoder (UTF-8 streaming decode, block framing,
// parseSseBlock) runs next to eventsource-parser on the same bytes with the same decoding; the goal is at
// least its throughput.

import { readFileSync } from 'node:fs';
import { createParser } from 'eventsource-parser';
import { bench, describe } from 'vitest';
import { SseDecoder } from './sse';

const TOTAL_BYTES = 50 * 1024 * 1024;
const CHUNK_BYTES = 64 * 1024;

const recording = readFileSync(new URL('./fixtures/recorded-events.sse', import.meta.url));
const input = new Uint8Array(TOTAL_BYTES);
for (let at = 0; at < TOTAL_BYTES; at += recording.length) {
  input.set(recording.subarray(0, Math.min(recording.length, TOTAL_BYTES - at)), at);
}
const chunks: Uint8Array[] = [];
for (let at = 0; at < TOTAL_BYTES; at += CHUNK_BYTES) chunks.push(input.subarray(at, at + CHUNK_BYTES));

// Both sides must see the same records; a parser that skipped work would otherwise look fast.
const expected = countOurs();
if (countTheirs() !== expected) throw new Error('the two parsers disagree on the number of records');

function countOurs(): number {
  let records = 0;
  let dataChars = 0;
  const decoder = new SseDecoder((r) => {
    records++;
    dataChars += r.data?.length ?? 0;
  });
  for (const c of chunks) decoder.push(c);
  if (dataChars === 0) throw new Error('no data decoded');
  return records;
}

function countTheirs(): number {
  let records = 0;
  let dataChars = 0;
  const text = new TextDecoder('utf-8');
  const parser = createParser({
    onEvent(e) {
      records++;
      dataChars += e.data.length;
    },
  });
  for (const c of chunks) parser.feed(text.decode(c, { stream: true }));
  if (dataChars === 0) throw new Error('no data decoded');
  return records;
}

describe(`SSE framing over ${TOTAL_BYTES / 1024 / 1024} MB of recorded events`, () => {
  const options = { iterations: 5, warmupIterations: 1, time: 0 };
  bench('parseSseBlock + streaming framing', () => void countOurs(), options);
  bench('eventsource-parser', () => void countTheirs(), options);
});
