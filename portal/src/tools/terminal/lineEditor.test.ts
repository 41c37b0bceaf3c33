import { describe, expect, it } from 'vitest';
import { cellWidth, HISTORY_LIMIT, initialLineEditor, lineEditorInput, promptOf, type LineEditorState } from './lineEditor';

const type = (state: LineEditorState, ...keys: string[]) => {
  const effects = [];
  for (const k of keys) {
    const r = lineEditorInput(state, k);
    state = r.state;
    effects.push(...r.effects);
  }
  return { state, effects, sent: effects.flatMap((e) => ('send' in e ? [e.send] : [])), written: effects.flatMap((e) => ('write' in e ? [e.write] : [])).join('') };
};

describe('line editor', () => {
  it('sends a typed line with a line feed and keeps it in the history; an empty line sends a lone line feed', () => {
    const r = type(initialLineEditor(), 'l', 's', '\r');
    expect(r.sent).toEqual(['ls\n']);
    expect(r.written).toBe('ls\r\n');
    expect(r.state).toEqual({ line: '', history: ['ls'], index: -1 });
    const empty = type(r.state, '\r');
    expect(empty.sent).toEqual(['\n']);
    expect(empty.state.history).toEqual(['ls']);
    // Blank lines are sent but not remembered; a pasted CRLF ends one line only.
    expect(type(r.state, '  \r').state.history).toEqual(['ls']);
    expect(type(initialLineEditor(), 'pwd\r\n').sent).toEqual(['pwd\n']);
  });

  it('keeps the newest 200 commands', () => {
    let state = initialLineEditor();
    for (let n = 1; n <= HISTORY_LIMIT + 1; n++) state = type(state, `c${n}\r`).state;
    expect(state.history.length).toBe(HISTORY_LIMIT);
    expect([state.history[0], state.history.at(-1)]).toEqual(['c2', 'c201']);
  });

  it('walks the history with the arrows and comes back to a new line', () => {
    const start = type(initialLineEditor(), 'a\r', 'b\r').state;
    const steps: Array<[string, string, number]> = [];
    let state = start;
    for (const key of ['\x1b[A', '\x1b[A', '\x1b[A', '\x1b[B', '\x1b[B', '\x1b[B']) {
      state = lineEditorInput(state, key).state;
      steps.push([key.slice(2), state.line, state.index]);
    }
    expect(steps).toEqual([
      ['A', 'b', 1],
      ['A', 'a', 0],
      ['A', 'a', 0],
      ['B', 'b', 1],
      ['B', '', -1],
      ['B', '', -1],
    ]);
    expect(lineEditorInput(initialLineEditor(), '\x1b[A').effects).toEqual([]);
  });

  it('handles the control keys', () => {
    const ctrlC = type(initialLineEditor(), 'ma', '\x03');
    expect(ctrlC.sent).toEqual(['']);
    expect(ctrlC.written).toBe('ma^C\r\n');
    expect(ctrlC.state.line).toBe('');
    expect(type(initialLineEditor(), 'abc', '\x15').state.line).toBe('');
    expect(type(initialLineEditor(), '\x0c').effects).toEqual([{ clearScreen: true }, { prompt: true }]);
    expect(type(initialLineEditor(), 'ab', '\x7f', '\x08').written).toBe('ab\b \b\b \b');
    // Backspace on an empty line leaves the prompt alone.
    expect(type(initialLineEditor(), '\x7f').effects).toEqual([]);
    // Escape sequences other than the arrows are skipped whole; other controls are ignored.
    expect(type(initialLineEditor(), 'a\x1b[Hb\x1bOPc\x01').state.line).toBe('abc');
  });

  it.each([
    ['Alt+x', 'a\x1bxb'],
    ['Alt+Shift+.', 'a\x1b>b'],
    ['a CSI with intermediates and private parameters', 'a\x1b[>0;1 qb'],
    ['focus reports', '\x1b[Ia\x1b[Ob'],
    ['a device attributes reply', 'a\x1b[?1;2cb'],
    ['an OSC colour reply ended by BEL', 'a\x1b]11;rgb:1212/1515/1b1b\x07b'],
    ['an OSC reply ended by ST', 'a\x1b]10;rgb:d7d7/dcdc/e3e3\x1b\\b'],
    ['a DCS reply', 'a\x1bP1$r0m\x1b\\b'],
    ['an APC string', 'a\x1b_hidden\x1b\\b'],
    ['8-bit CSI and OSC', 'a\x9b2~\x9d0;title\x9cb'],
    ['bracketed paste markers around the text', '\x1b[200~ab\x1b[201~'],
  ])('skips %s whole', (_what, data) => {
    const r = type(initialLineEditor(), data);
    expect(r.state.line).toBe('ab');
    expect(r.written).toBe('ab');
  });

  it('ends a sequence cut off at the end of the data there', () => {
    expect(type(initialLineEditor(), 'a\x1b]0;never ended').state.line).toBe('a');
    expect(type(initialLineEditor(), 'a\x1b').state.line).toBe('a');
  });

  it.each([
    ['a CJK glyph, two cells', '你好', '你', '\b\b  \b\b'],
    ['an emoji of two code units', 'ok😀', 'ok', '\b \b'],
    ['a flag of two emoji', 'x🇨🇳', 'x', '\b\b  \b\b'],
    ['an accented letter with a combining mark', 'cafe\u0301', 'caf', '\b \b'],
    ['a family joined by zero-width joiners', 'a👩‍👧', 'a', '\b\b  \b\b'],
  ])('backspace removes %s whole', (_what, typed, left, erase) => {
    const r = type(initialLineEditor(), typed, '\x7f');
    expect(r.state.line).toBe(left);
    expect(r.written.slice(typed.length)).toBe(erase);
    // Nothing half of a character reaches the shell.
    const sent = type(r.state, '\r').sent[0];
    expect(sent).toBe(left + '\n');
    expect(/[\ud800-\udfff]/.test(sent.replace(/[\ud800-\udbff][\udc00-\udfff]/g, ''))).toBe(false);
  });

  it.each([
    ['ab', 2],
    ['你好', 4],
    ['ｈ', 2],
    ['e\u0301', 1],
    ['😀', 1],
  ])('cell width of %j is %i', (text, cells) => {
    expect(cellWidth(text)).toBe(cells);
  });

  it.each([
    ['/home/user/projects/app', 'projects/app $ '],
    ['C:\\work\\repo\\', 'work/repo $ '],
    ['/', '~ $ '],
    ['', '~ $ '],
  ])('prompt of %j', (cwd, prompt) => {
    expect(promptOf(cwd)).toBe(prompt);
  });
});
