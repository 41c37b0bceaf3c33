// @vitest-environment node
// 50 MB of shell output through the terminal view's own path (Base64 records of 64 KB to the emulator)
// next to the emulator given the same bytes directly. The difference is what the view adds; the
// emulator's parsing is the same in all. VY_TERM_BENCH_MB sets another size for a quick look.
import { Terminal } from '@xterm/xterm';
import { bench, describe } from 'vitest';
import { createOutputDecoder, recordOutput } from './terminalModel';

const TOTAL = Number(process.env.VY_TERM_BENCH_MB || 50) * 1024 * 1024;
const RECORD = 64 * 1024;

// Lines of 96 bytes against records of 64 KB: the records repeat every third one, so 50 MB need only
// three of them in memory, and record edges fall inside characters as a real stream's do.
function period(): Uint8Array {
  const text = 'build step 你好 ok — \x1b[32mpassed\x1b[0m 0123456789 abcdefghijklmnopqrstuvwxyz';
  const line = Buffer.alloc(96, 0x2e);
  line.write(text);
  line.write('\r\n', 94);
  const out = new Uint8Array(3 * RECORD);
  for (let at = 0; at < out.length; at += line.length) out.set(line, at);
  return out;
}

const PERIOD = period();
const BLOCKS = [0, 1, 2].map((i) => PERIOD.subarray(i * RECORD, (i + 1) * RECORD));
const RECORDS = BLOCKS.map((b) => Buffer.from(b).toString('base64'));
// Each path runs 50 MB through one emulator, in five runs of 10 MB: one sample is the time of 10 MB.
const RUNS = 5;
const COUNT = TOTAL / RECORD / RUNS;
const OPTIONS = { iterations: RUNS, time: 0, warmupIterations: 0 };

const drained = (term: Terminal) => new Promise<void>((resolve) => term.write('', resolve));
const emulator = () => new Terminal({ convertEol: true, scrollback: 5000, allowProposedApi: true });

describe('50 MB of terminal output, 10 MB a sample', () => {
  const pty = { term: emulator(), decode: createOutputDecoder() };
  bench(
    'through the view with a pseudo-terminal: Base64 records, bytes to the emulator',
    async () => {
      for (let i = 0; i < COUNT; i++) pty.term.write(recordOutput(RECORDS[i % 3], true, pty.decode));
      await drained(pty.term);
    },
    OPTIONS,
  );
  const lines = { term: emulator(), decode: createOutputDecoder() };
  bench(
    'through the view without one: Base64 records, streaming decoder, text to the emulator',
    async () => {
      for (let i = 0; i < COUNT; i++) lines.term.write(recordOutput(RECORDS[i % 3], false, lines.decode));
      await drained(lines.term);
    },
    OPTIONS,
  );
  const direct = emulator();
  bench(
    'the emulator given the bytes directly',
    async () => {
      for (let i = 0; i < COUNT; i++) direct.write(BLOCKS[i % 3]);
      await drained(direct);
    },
    OPTIONS,
  );
});
