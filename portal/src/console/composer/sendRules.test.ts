import { describe, expect, it } from 'vitest';
import { composerKeyAction, sendVerdict, stepIndex, type KeyFacts, type OpenLists } from './sendRules';

const NOTHING: OpenLists = { commands: 0, mention: false, hits: 0 };
const COMMANDS: OpenLists = { commands: 2, mention: false, hits: 0 };
const MENTION: OpenLists = { commands: 0, mention: true, hits: 3 };
const EMPTY_MENTION: OpenLists = { commands: 0, mention: true, hits: 0 };

describe('composer keys', () => {
  it.each<[string, KeyFacts, OpenLists, ReturnType<typeof composerKeyAction>]>([
    ['Enter sends', { key: 'Enter' }, NOTHING, { kind: 'send' }],
    ['Shift+Enter breaks the line', { key: 'Enter', shiftKey: true }, COMMANDS, { kind: 'newline' }],
    ['Ctrl+Enter breaks the line', { key: 'Enter', ctrlKey: true }, NOTHING, { kind: 'newline' }],
    ['Ctrl+J breaks the line', { key: 'J', ctrlKey: true }, NOTHING, { kind: 'newline' }],
    ['Enter during a composition is the input method\'s', { key: 'Enter', composing: true }, NOTHING, null],
    ['Enter right after a composition is the input method\'s', { key: 'Enter', sinceComposition: 40 }, NOTHING, null],
    ['Enter a while after a composition sends', { key: 'Enter', sinceComposition: 400 }, NOTHING, { kind: 'send' }],
    ['a letter is the field\'s', { key: 'a' }, COMMANDS, null],
    ['arrows move in the commands', { key: 'ArrowUp' }, COMMANDS, { kind: 'move', step: -1 }],
    ['Tab completes a command', { key: 'Tab' }, COMMANDS, { kind: 'pickCommand', complete: true }],
    ['Enter picks a command', { key: 'Enter' }, COMMANDS, { kind: 'pickCommand', complete: false }],
    ['Escape clears a command', { key: 'Escape' }, COMMANDS, { kind: 'clearCommand' }],
    ['Escape closes a mention', { key: 'Escape' }, MENTION, { kind: 'dismissMention' }],
    ['arrows move in the hits', { key: 'ArrowDown' }, MENTION, { kind: 'move', step: 1 }],
    ['arrows without hits are the field\'s', { key: 'ArrowDown' }, EMPTY_MENTION, null],
    ['Enter in a mention chooses, never sends', { key: 'Enter' }, EMPTY_MENTION, { kind: 'chooseHit' }],
    ['Tab in a mention chooses', { key: 'Tab' }, MENTION, { kind: 'chooseHit' }],
    ['Tab alone is the field\'s', { key: 'Tab' }, NOTHING, null],
  ])('%s', (_, facts, open, action) => {
    expect(composerKeyAction(facts, open)).toEqual(action);
  });

  it('steps round the ends of a list', () => {
    expect([stepIndex(0, -1, 3), stepIndex(2, 1, 3), stepIndex(1, 1, 3)]).toEqual([2, 0, 2]);
  });
});

describe('sending', () => {
  const ready = { busy: false, connected: true };
  it.each([
    ['   ', ready, 'ignore'],
    ['hi', { ...ready, busy: true }, 'ignore'],
    ['hi', { ...ready, connected: false }, 'notConnected'],
    ['/help', { ...ready, connected: false }, 'notConnected'],
    ['hi', { ...ready, llmMissing: true }, 'llmMissing'],
    ['/foo', { ...ready, llmMissing: true }, 'llmMissing'],
    ['/help', { ...ready, llmMissing: true }, 'command'],
    ['  /foo bar', ready, 'command'],
    ['hi /help', ready, 'message'],
  ] as const)('%j %j → %s', (raw, state, verdict) => {
    expect(sendVerdict(raw, state)).toBe(verdict);
  });
});
