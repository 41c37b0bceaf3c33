import { describe, expect, it } from 'vitest';
import { HISTORY_LIMIT, initialLineEditor, lineEditorInput, promptOf, type LineEditorState } from './lineEditor';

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
    ['/home/user/projects/app', 'projects/app $ '],
    ['C:\\work\\repo\\', 'work/repo $ '],
    ['/', '~ $ '],
    ['', '~ $ '],
  ])('prompt of %j', (cwd, prompt) => {
    expect(promptOf(cwd)).toBe(prompt);
  });
});
