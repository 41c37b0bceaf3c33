// The command line a terminal view edits itself when the node runs the shell without a pseudo-terminal:
// the shell then sees whole lines only, so prompt, echo, history and the control keys are drawn here.
// A pure reducer: keys in, the new state and what to draw and send out.

import { lazyValue } from '../../lib/lazyValue';

export const HISTORY_LIMIT = 200;

export interface LineEditorState {
  line: string;
  /** Oldest first. */
  history: readonly string[];
  /** -1 while editing a new line, else the history entry shown. */
  index: number;
}

export type LineEffect = { write: string } | { send: string } | { clearScreen: true } | { prompt: true };

export const initialLineEditor = (): LineEditorState => ({ line: '', history: [], index: -1 });

const ESC = '\x1b';
export const ERASE_LINE = '\r' + ESC + '[K';

/** The last two folders of the working folder, or "~", then " $ ". */
export function promptOf(cwd: string | null | undefined): string {
  const parts = String(cwd ?? '').split(/[/\\]/).filter((p) => p !== '');
  return (parts.length ? parts.slice(-2).join('/') : '~') + ' $ ';
}

/** What drawing the prompt writes: the line erased, the prompt in green and the pending input. */
export const promptSequence = (cwd: string | null | undefined, line: string) => `${ERASE_LINE}${ESC}[32m${promptOf(cwd)}${ESC}[0m${line}`;

// Where the escape sequence that starts at i ends (the index after it), so that no part of one is ever
// typed into the line: keys such as Home or F1 (CSI and SS3), Alt+key (ESC and the key), and the
// terminal's own replies, which may be string sequences (OSC, DCS, SOS, PM, APC) ended by ST or BEL. The
// 8-bit introducers count the same as their ESC forms. A sequence cut off at the end of the data ends there.
const CSI8 = 0x9b;
const STRING_INTRODUCERS = new Set([']', 'P', 'X', '^', '_']);
const STRING_INTRODUCERS8 = new Set([0x9d, 0x90, 0x98, 0x9e, 0x9f]);

function csiEnd(data: string, j: number): number {
  // Parameter bytes, then intermediate bytes, then one final byte.
  while (j < data.length && /[\x30-\x3f]/.test(data[j])) j++;
  while (j < data.length && /[\x20-\x2f]/.test(data[j])) j++;
  return Math.min(j + 1, data.length);
}

function stringEnd(data: string, j: number): number {
  for (; j < data.length; j++) {
    const c = data.charCodeAt(j);
    if (c === 0x07 || c === 0x9c) return j + 1;
    if (c === 0x1b && data[j + 1] === '\\') return j + 2;
  }
  return data.length;
}

export function escapeEnd(data: string, i: number): number {
  const code = data.charCodeAt(i);
  if (code === CSI8) return csiEnd(data, i + 1);
  if (STRING_INTRODUCERS8.has(code)) return stringEnd(data, i + 1);
  if (code !== 0x1b) return i + 1;
  const kind = data[i + 1];
  if (kind === undefined) return i + 1;
  if (kind === '[') return csiEnd(data, i + 2);
  if (kind === 'O') return Math.min(i + 3, data.length);
  if (STRING_INTRODUCERS.has(kind)) return stringEnd(data, i + 2);
  // ESC, intermediate bytes, one final byte: Alt+key and the two-byte escapes.
  let j = i + 1;
  while (j < data.length && /[\x20-\x2f]/.test(data[j])) j++;
  return Math.min(j + 1, data.length);
}

// Cells a character takes on the emulator's screen, as its default Unicode tables count them: two for
// the wide East Asian ranges, none for combining marks and format characters, one for the rest.
const ZERO_WIDTH = /[\p{Mn}\p{Me}\p{Cf}]/u;
function codePointCells(cp: number, ch: string): number {
  if (cp < 32 || (cp >= 0x7f && cp < 0xa0)) return 0;
  if (ZERO_WIDTH.test(ch)) return 0;
  const wide =
    (cp >= 0x1100 && cp <= 0x115f) ||
    cp === 0x2329 ||
    cp === 0x232a ||
    (cp >= 0x2e80 && cp <= 0xa4cf && cp !== 0x303f) ||
    (cp >= 0xac00 && cp <= 0xd7a3) ||
    (cp >= 0xf900 && cp <= 0xfaff) ||
    (cp >= 0xfe10 && cp <= 0xfe19) ||
    (cp >= 0xfe30 && cp <= 0xfe6f) ||
    (cp >= 0xff00 && cp <= 0xff60) ||
    (cp >= 0xffe0 && cp <= 0xffe6) ||
    (cp >= 0x20000 && cp <= 0x2fffd) ||
    (cp >= 0x30000 && cp <= 0x3fffd);
  return wide ? 2 : 1;
}

export function cellWidth(text: string): number {
  let cells = 0;
  for (const ch of text) cells += codePointCells(ch.codePointAt(0)!, ch);
  return cells;
}

const graphemes = lazyValue(() =>
  typeof Intl !== 'undefined' && 'Segmenter' in Intl ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null,
);

/** The last user-perceived character of `text`: a whole grapheme cluster (a code point without Intl.Segmenter). */
export function lastGrapheme(text: string): string {
  if (text === '') return '';
  const segmenter = graphemes();
  if (segmenter) {
    let last = '';
    for (const { segment } of segmenter.segment(text)) last = segment;
    return last;
  }
  return Array.from(text).pop() ?? '';
}

const isPrintable = (code: number) => code >= 32 && code !== 127 && !(code >= 0x80 && code < 0xa0);

export function lineEditorInput(state: LineEditorState, data: string): { state: LineEditorState; effects: LineEffect[] } {
  const effects: LineEffect[] = [];
  const up = data === ESC + '[A' || data === ESC + 'OA';
  if (up || data === ESC + '[B' || data === ESC + 'OB') {
    const { history } = state;
    let index = state.index;
    if (up) {
      if (history.length === 0) return { state, effects };
      index = index === -1 ? history.length - 1 : Math.max(0, index - 1);
    } else {
      if (index === -1) return { state, effects };
      index = index >= history.length - 1 ? -1 : index + 1;
    }
    effects.push({ prompt: true });
    return { state: { ...state, index, line: index === -1 ? '' : history[index] }, effects };
  }

  let { line, history, index } = state;
  for (let i = 0; i < data.length; i++) {
    const ch = data[i];
    const code = ch.charCodeAt(0);
    if (ch === '\r' || ch === '\n') {
      // A pasted CRLF is one line end, not a line and an empty one.
      if (ch === '\r' && data[i + 1] === '\n') i++;
      effects.push({ write: '\r\n' });
      if (line.trim() !== '') history = [...history, line].slice(-HISTORY_LIMIT);
      effects.push({ send: line + '\n' });
      line = '';
      index = -1;
      effects.push({ prompt: true });
    } else if (code === 127 || code === 8) {
      // On an empty line there is nothing to remove: writing the erase would eat into the prompt.
      if (line.length === 0) continue;
      // A whole character goes, however many code units and cells it takes: half a wide glyph or a lone
      // surrogate would be sent to the shell otherwise.
      const gone = lastGrapheme(line);
      line = line.slice(0, line.length - gone.length);
      const cells = cellWidth(gone);
      if (cells > 0) effects.push({ write: '\b'.repeat(cells) + ' '.repeat(cells) + '\b'.repeat(cells) });
    } else if (code === 3) {
      effects.push({ write: '^C\r\n' });
      line = '';
      index = -1;
      effects.push({ send: '' });
      effects.push({ prompt: true });
    } else if (code === 12) {
      effects.push({ clearScreen: true });
      effects.push({ prompt: true });
    } else if (code === 21) {
      line = '';
      effects.push({ prompt: true });
    } else if (code === 27 || code === CSI8 || STRING_INTRODUCERS8.has(code)) {
      i = escapeEnd(data, i) - 1;
    } else if (code < 32 || (code >= 0x7f && code < 0xa0)) {
      // other control characters mean nothing to a line
    } else {
      // A run of printable text is echoed in one piece, so a character of two code units is never split.
      let j = i + 1;
      while (j < data.length && isPrintable(data.charCodeAt(j))) j++;
      const run = data.slice(i, j);
      line += run;
      effects.push({ write: run });
      i = j - 1;
    }
  }
  return { state: { line, history, index }, effects };
}
