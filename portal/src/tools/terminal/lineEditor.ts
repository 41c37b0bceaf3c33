// The command line a terminal view edits itself when the node runs the shell without a pseudo-terminal:
// the shell then sees whole lines only, so prompt, echo, history and the control keys are drawn here.
// A pure reducer: keys in, the new state and what to draw and send out.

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

// Length of the escape sequence that starts at i (ESC, then "[" or "O" with parameters up to the final
// byte), so that keys such as Home or F1 are skipped whole instead of typing their tails.
function escapeLength(data: string, i: number): number {
  const kind = data[i + 1];
  if (kind !== '[' && kind !== 'O') return 1;
  let j = i + 2;
  while (j < data.length && /[0-9;?]/.test(data[j])) j++;
  return Math.min(j + 1, data.length) - i;
}

export function lineEditorInput(state: LineEditorState, data: string): { state: LineEditorState; effects: LineEffect[] } {
  const effects: LineEffect[] = [];
  if (data === ESC + '[A' || data === ESC + '[B') {
    const { history } = state;
    let index = state.index;
    if (data === ESC + '[A') {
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
      line = line.slice(0, -1);
      effects.push({ write: '\b \b' });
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
    } else if (code === 27) {
      i += escapeLength(data, i) - 1;
    } else if (code < 32) {
      // other control characters mean nothing to a line
    } else {
      line += ch;
      effects.push({ write: ch });
    }
  }
  return { state: { line, history, index }, effects };
}
