import { beforeEach, describe, expect, it } from 'vitest';
import { carryLocalNodeState, consoleKeys } from './storageKeys';

describe('carryLocalNodeState', () => {
  beforeEach(() => localStorage.clear());

  it("carries what was kept under the unlinked node's name to its Hub id, without overwriting or removing", () => {
    localStorage.setItem(consoleKeys.tabs('local', 'desktop'), '["s1"]');
    localStorage.setItem(consoleKeys.entryDraft('local', 'desktop'), 'half a sentence');
    localStorage.setItem(consoleKeys.panels('local'), '{"files":true}');
    localStorage.setItem(consoleKeys.pinned('local', 'desktop'), '["old"]');
    localStorage.setItem(consoleKeys.pinned('n_42', 'desktop'), '["newer"]');
    localStorage.setItem(consoleKeys.tabs('localhost', 'desktop'), '["not ours"]');

    carryLocalNodeState('n_42');

    expect(localStorage.getItem(consoleKeys.tabs('n_42', 'desktop'))).toBe('["s1"]');
    expect(localStorage.getItem(consoleKeys.entryDraft('n_42', 'desktop'))).toBe('half a sentence');
    expect(localStorage.getItem(consoleKeys.panels('n_42'))).toBe('{"files":true}');
    expect(localStorage.getItem(consoleKeys.pinned('n_42', 'desktop'))).toBe('["newer"]');
    expect(localStorage.getItem(consoleKeys.tabs('local', 'desktop'))).toBe('["s1"]');
    expect(Object.keys(localStorage).filter((k) => k.includes('n_42'))).toHaveLength(4);
  });
});
