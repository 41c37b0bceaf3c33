// The composer's rules for keys and sending, as plain functions: what a key does given what is open under the
// field, and whether a text may go out and as what.
import { isSlashCommand, parseSlashCommand } from './slashCommands';

/** An Enter this soon after an input method's composition ended belongs to the composition. */
export const IME_ENTER_GUARD_MS = 100;

export interface KeyFacts {
  key: string;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  /** An input method's composition is under way. */
  composing?: boolean;
  /** Milliseconds since the last composition ended. */
  sinceComposition?: number;
}

/** What lies open under the field: the slash commands matching, the mention list and its hits. */
export interface OpenLists {
  commands: number;
  mention: boolean;
  hits: number;
}

export type KeyAction =
  | { kind: 'newline' }
  /** The highlight moves in the list that is open. */
  | { kind: 'move'; step: 1 | -1 }
  /** The highlighted command: completed into the field by Tab (and Enter for one that takes an argument), else run. */
  | { kind: 'pickCommand'; complete: boolean }
  | { kind: 'clearCommand' }
  | { kind: 'dismissMention' }
  /** The highlighted file goes in as a chip (nothing while the list has none). */
  | { kind: 'chooseHit' }
  | { kind: 'send' };

/** What the key does in the composer; null leaves it to the field. Every action takes the key from the field. */
export function composerKeyAction(facts: KeyFacts, open: OpenLists): KeyAction | null {
  const { key } = facts;
  const enter = key === 'Enter';
  if (facts.composing || (enter && (facts.sinceComposition ?? Infinity) < IME_ENTER_GUARD_MS)) return null;
  const modified = !!(facts.ctrlKey || facts.metaKey);
  if ((enter && (facts.shiftKey || modified)) || (modified && key.toLowerCase() === 'j')) return { kind: 'newline' };
  const arrow = key === 'ArrowDown' ? 1 : key === 'ArrowUp' ? -1 : 0;
  if (open.commands > 0) {
    if (arrow) return { kind: 'move', step: arrow };
    if (key === 'Tab' || (enter && !facts.shiftKey)) return { kind: 'pickCommand', complete: key === 'Tab' };
    if (key === 'Escape') return { kind: 'clearCommand' };
  }
  if (open.mention) {
    if (key === 'Escape') return { kind: 'dismissMention' };
    if (arrow && open.hits > 0) return { kind: 'move', step: arrow };
    if (enter || key === 'Tab') return { kind: 'chooseHit' };
  }
  if (enter && !facts.shiftKey) return { kind: 'send' };
  return null;
}

/** The index `step` away from `index` in a list of `length`, round the ends. */
export function stepIndex(index: number, step: 1 | -1, length: number): number {
  return (index + (step === 1 ? 1 : length - 1)) % length;
}

export type SendVerdict =
  /** Nothing to send, or the composer is busy: the key does nothing. */
  | 'ignore'
  | 'notConnected'
  /** No model is set up: only commands go. */
  | 'llmMissing'
  | 'command'
  | 'message';

/** Whether `raw` may go out now, and as what. */
export function sendVerdict(raw: string, state: { busy: boolean; connected: boolean; llmMissing?: boolean }): SendVerdict {
  if (raw.trim() === '' || state.busy) return 'ignore';
  if (!state.connected) return 'notConnected';
  if (state.llmMissing && !isSlashCommand(raw)) return 'llmMissing';
  return raw.trim().startsWith('/') && parseSlashCommand(raw) !== null ? 'command' : 'message';
}
