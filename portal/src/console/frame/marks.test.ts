import { describe, expect, it } from 'vitest';
import { needsAttention, parsePinned, pinnedFirst, tabIcon, togglePinned } from './marks';

describe('chat list and tab marks', () => {
  it.each<[unknown, string[]]>([
    [['b', 'a', 'b', 3, null, ''], ['b', 'a']],
    [{ a: 1 }, []],
    [undefined, []],
  ])('stored pins %j → %j', (stored, pins) => expect(parsePinned(stored)).toEqual(pins));

  it('pins in pinning order first, the rest in list order; a second toggle unpins', () => {
    const list = ['a', 'b', 'c', 'd'].map((sessionId) => ({ sessionId }));
    const pins = togglePinned(togglePinned([], 'c'), 'a');
    expect(pinnedFirst(list, pins).map((s) => s.sessionId)).toEqual(['c', 'a', 'b', 'd']);
    expect(togglePinned(pins, 'c')).toEqual(['a']);
  });

  it.each<[string | undefined, boolean, boolean]>([
    ['waiting_approval', false, true],
    ['waiting_question', false, true],
    ['waiting_question', true, false],
    ['running', false, false],
    [undefined, false, false],
  ])('status %s, in front %s → attention %s', (status, inFront, mark) => expect(needsAttention(status, inFront)).toBe(mark));

  it.each<[Parameters<typeof tabIcon>[0], { icon: string; color?: string }]>([
    [{ kind: 'session', ref: 's1' }, { icon: 'chat' }],
    [{ kind: 'diff', ref: 'src/a.ts' }, { icon: 'git' }],
    [{ kind: 'commit', ref: 'abc' }, { icon: 'git' }],
    [{ kind: 'terminal', ref: 't1' }, { icon: 'terminal' }],
    [{ kind: 'file', ref: 'docs/report.PDF' }, { icon: 'pdf', color: '#e5484d' }],
    [{ kind: 'file', ref: 'src.v2/Makefile' }, { icon: 'file', color: '#8b949e' }],
  ])('tab %j → %j', (tab, icon) => expect(tabIcon(tab)).toEqual(icon));
});
