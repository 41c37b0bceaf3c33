// Paired measurements for `make bench`: a subject and the reference it is held against, timed in alternating
// rounds (A B, B A, ...) so that a busy machine slows both alike, each round giving one ratio. What is
// reported is the ratio's minimum, median and maximum, with the median times of each side.
//
// Vitest's own rows time one side at a time; these are registered as benches of a single iteration whose
// work is the whole series, and print their summary line when it ends.

import { readFileSync } from 'node:fs';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { bench } from 'vitest';

export interface PairedSide {
  name: string;
  /** One run; a promise is awaited. */
  run: () => unknown;
  /** Work before each run that is not timed (clearing a cache, building input). */
  before?: () => unknown;
  /** Runs timed together per round, averaged (default: the options' `repeat`). */
  repeat?: number;
}

export interface PairedOptions {
  /** Rounds, each timing both sides once (at least 5). */
  rounds?: number;
  /** Runs of each side before the first round, not counted. */
  warmup?: number;
  /** Runs of each side timed together per round and averaged, for work too short to time alone. */
  repeat?: number;
  /** The ratio the subject is meant to stay within, printed beside the figures. */
  goal?: number;
  /**
   * What the goal is held against: the median of the rounds' ratios (default), or the ratio of the times
   * summed over all rounds, for work whose rounds are so short beside the machine's pauses (a collection,
   * another process's time slice) that a round's ratio says more about where a pause fell than about the
   * work.
   */
  judgeBy?: 'median' | 'total';
  /**
   * What a run's time is read from: the wall clock (default), or the processor time of the thread running it,
   * for work done on that thread alone (a computation, no waiting): on a machine busy with other work the
   * wall clock also counts the time slices other processes take in the middle of a run, which fall on a
   * short run or a long one by chance.
   */
  clock?: 'wall' | 'thread';
  /**
   * A full collection before each side's runs in every round, untimed: each side then starts from the same
   * heap and pays for the collections its own work causes, not for what the other side left behind.
   */
  collectBeforeEachSide?: boolean;
}

export interface PairedResult {
  ratios: number[];
  subjectMs: number[];
  referenceMs: number[];
}

const sorted = (xs: number[]) => [...xs].sort((a, b) => a - b);
const median = (xs: number[]) => {
  const s = sorted(xs);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid]! : (s[mid - 1]! + s[mid]!) / 2;
};

/** Milliseconds of processor time the calling thread has had (Linux; null elsewhere). */
function threadMs(): number | null {
  try {
    return Number(readFileSync('/proc/thread-self/schedstat', 'utf8').split(' ')[0]) / 1e6;
  } catch {
    return null;
  }
}

type Clock = () => number;
const wallClock: Clock = () => performance.now();
function clockOf(options: PairedOptions): Clock {
  if (options.clock !== 'thread') return wallClock;
  if (threadMs() === null) throw new Error('this system does not tell a thread its processor time: use the wall clock');
  return () => threadMs()!;
}

let fullCollection: (() => void) | null = null;
/** V8's full collection, made callable once (the bench workers run without --expose-gc). */
function collect(): void {
  if (!fullCollection) {
    setFlagsFromString('--expose-gc');
    fullCollection = runInNewContext('gc') as () => void;
  }
  fullCollection();
}

async function timed(side: PairedSide, defaultRepeat: number, clock: Clock, collectFirst: boolean): Promise<number> {
  const repeat = Math.max(1, side.repeat ?? defaultRepeat);
  if (collectFirst) collect();
  let total = 0;
  for (let i = 0; i < repeat; i++) {
    await side.before?.();
    const start = clock();
    await side.run();
    total += clock() - start;
  }
  return total / repeat;
}

/** Runs the series and answers each round's figures. */
export async function measurePaired(subject: PairedSide, reference: PairedSide, options: PairedOptions = {}): Promise<PairedResult> {
  const rounds = Math.max(5, options.rounds ?? 9);
  const repeat = Math.max(1, options.repeat ?? 1);
  const clock = clockOf(options);
  const collectFirst = options.collectBeforeEachSide === true;
  const time = (side: PairedSide) => timed(side, repeat, clock, collectFirst);
  for (let i = 0; i < (options.warmup ?? 1); i++) {
    await time(reference);
    await time(subject);
  }
  const result: PairedResult = { ratios: [], subjectMs: [], referenceMs: [] };
  for (let round = 0; round < rounds; round++) {
    // Alternate which side goes first, so neither always runs on a warmer or colder machine.
    let s: number;
    let r: number;
    if (round % 2 === 0) {
      r = await time(reference);
      s = await time(subject);
    } else {
      s = await time(subject);
      r = await time(reference);
    }
    result.subjectMs.push(s);
    result.referenceMs.push(r);
    result.ratios.push(s / Math.max(r, 1e-6));
  }
  return result;
}

const ms = (x: number) => (x >= 100 ? x.toFixed(0) : x >= 10 ? x.toFixed(1) : x.toFixed(2)) + ' ms';

const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);

const totalRatio = (subjectMs: number[], referenceMs: number[]) => sum(subjectMs) / Math.max(sum(referenceMs), 1e-6);

/** The total's spread: the ratios of the times summed over each fifth of the rounds, lowest and highest. */
export function totalSpread(result: PairedResult, parts = 5): [number, number] {
  const n = result.ratios.length;
  const totals: number[] = [];
  for (let k = 0; k < parts; k++) {
    const from = Math.floor((k * n) / parts);
    const to = Math.floor(((k + 1) * n) / parts);
    if (to > from) totals.push(totalRatio(result.subjectMs.slice(from, to), result.referenceMs.slice(from, to)));
  }
  return [Math.min(...totals), Math.max(...totals)];
}

/**
 * One line: the ratio's min/median/max over the rounds, and each side's median time; judged by the total,
 * also the ratio of the summed times, which the goal is then held against, with its spread over the
 * rounds' fifths.
 */
export function pairedSummary(
  title: string,
  subject: PairedSide,
  reference: PairedSide,
  result: PairedResult,
  goal?: number,
  judgeBy: 'median' | 'total' = 'median',
  clock: 'wall' | 'thread' = 'wall',
): string {
  const r = sorted(result.ratios);
  const med = median(r);
  const total = totalRatio(result.subjectMs, result.referenceMs);
  const [low, high] = totalSpread(result);
  const judged = judgeBy === 'total' ? total : med;
  const verdict =
    goal === undefined ? '' : `  (goal ≤ ${goal}×${judgeBy === 'total' ? ' for the total' : ''}: ${judged <= goal ? 'met' : 'NOT met'})`;
  return (
    `[paired] ${title}: ${subject.name} / ${reference.name} = ` +
    `min ${r[0]!.toFixed(2)}× median ${med.toFixed(2)}× max ${r[r.length - 1]!.toFixed(2)}× over ${r.length} alternations` +
    (judgeBy === 'total' ? `, total ${total.toFixed(2)}× (its fifths ${low.toFixed(2)}-${high.toFixed(2)}×)` : '') +
    ` (${ms(median(result.subjectMs))} vs ${ms(median(result.referenceMs))}${clock === 'thread' ? ' of the thread\'s processor time' : ''})${verdict}`
  );
}

/** Registers the series as one bench of `make bench` that prints its paired summary. */
export function pairedBench(title: string, subject: PairedSide, reference: PairedSide, options: PairedOptions = {}): void {
  bench(
    `${title} (paired: see the [paired] line)`,
    async () => {
      const result = await measurePaired(subject, reference, options);
      console.log(pairedSummary(title, subject, reference, result, options.goal, options.judgeBy, options.clock));
    },
    { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
}
