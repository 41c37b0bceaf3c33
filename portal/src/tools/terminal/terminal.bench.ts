// @vitest-environment node
// 50 MB of shell output through the terminal view's own path (Base64 records of 64 KB to the emulator)
// next to the emulator given the same bytes directly. The difference is what the view adds; the
// emulator's parsing is the same in all. VY_TERM_BENCH_MB sets another size for a quick look.
import { Terminal } from '@xterm/xterm';
import { bench, describe } from 'vitest';
import { createOutputDecoder, recordOutput } from './terminalModel';

const TOTAL = Number(process.env.VY_TERM_BENCH_MB || 50) * 1024 * 1024;
const RECORD = 64 * 1024;

function output(): Uint8Array {
  const line = Buffer.from('build step 你好 ok — \x1b[32mpassed\x1b[0m 0123456789 abcdefghijklmnopqrstuvwxyz\r\n');
  const out = new Uint8Array(TOTAL);
  for (let at = 0; at < TOTAL; at += line.length) out.set(line.subarray(0, Math.min(line.length, TOTAL - at)), at);
  return out;
}

const BYTES = output();
// Records cut at fixed byte counts, so characters are split between them as a real stream splits them.
const RECORDS: string[] = [];
for (let at = 0; at < TOTAL; at += RECORD) RECORDS.push(Buffer.from(BYTES.subarray(at, at + RECORD)).toString('base64'));

const drained = (term: Terminal) => new Promise<void>((resolve) => term.write('', resolve));

describe('50 MB of terminal output', () => {
  bench(
    'through the view with a pseudo-terminal: Base64 records, bytes to the emulator',
    async () => {
      const term = new Terminal({ convertEol: true, scrollback: 5000, allowProposedApi: true });
      const decode = createOutputDecoder();
      for (const r of RECORDS) term.write(recordOutput(r, true, decode));
      await drained(term);
      term.dispose();
    },
    { iterations: 3, time: 0, warmupIterations: 1 },
  );
  bench(
    'through the view without one: Base64 records, streaming decoder, text to the emulator',
    async () => {
      const term = new Terminal({ convertEol: true, scrollback: 5000, allowProposedApi: true });
      const decode = createOutputDecoder();
      for (const r of RECORDS) term.write(recordOutput(r, false, decode));
      await drained(term);
      term.dispose();
    },
    { iterations: 3, time: 0, warmupIterations: 1 },
  );
  bench(
    'the emulator given the bytes directly',
    async () => {
      const term = new Terminal({ convertEol: true, scrollback: 5000, allowProposedApi: true });
      for (let at = 0; at < TOTAL; at += RECORD) term.write(BYTES.subarray(at, at + RECORD));
      await drained(term);
      term.dispose();
    },
    { iterations: 3, time: 0, warmupIterations: 1 },
  );
});
