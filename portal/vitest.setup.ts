// Byte arrays compare as bytes: the generic deep equality walks a typed array key by key, which turns one
// comparison of a 300 KB frame into seconds of work and makes codec tests depend on how busy the machine is.
import { configure } from '@testing-library/react';
import { expect, vi } from 'vitest';
import { loadDictionary } from './src/i18n/dictionaries';

function sameBytes(a: unknown, b: unknown): boolean | undefined {
  if (!(a instanceof Uint8Array) || !(b instanceof Uint8Array)) return undefined;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

expect.addEqualityTesters([sameBytes]);

// waitFor polls for a state and returns as soon as it holds; its cap only decides how long a real failure
// takes to report. Module loads (a dictionary, a lazy chunk) can take many seconds on a busy machine. The
// same holds for vi.waitFor, whose own default cap is one second: a test that names none gets this one.
const WAIT_CAP_MS = 60_000;
configure({ asyncUtilTimeout: WAIT_CAP_MS });
const waitForWithItsCap = vi.waitFor;
vi.waitFor = ((callback, options) =>
  waitForWithItsCap(callback, typeof options === 'number' ? options : { timeout: WAIT_CAP_MS, ...options })) as typeof vi.waitFor;

// The app fetches each language's dictionary when it first needs it; components under test render in
// English or Chinese at once, as a page does once its language has arrived.
await Promise.all([loadDictionary('en'), loadDictionary('zh')]);
