import { afterEach, describe, expect, it, vi } from 'vitest';
import { bubbleThemeIsDark } from './BubblePage';

afterEach(() => {
  localStorage.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('bubbleThemeIsDark', () => {
  it('the stored choice wins, else the system decides', () => {
    const cases: Array<[string | null, boolean, boolean]> = [
      ['dark', false, true],
      ['light', true, false],
      [null, true, true],
      [null, false, false],
      ['sepia', true, true],
    ];
    for (const [stored, systemDark, want] of cases) {
      localStorage.clear();
      if (stored) localStorage.setItem('vyagent.portal.theme', stored);
      vi.stubGlobal('matchMedia', (q: string) => ({ matches: systemDark && q === '(prefers-color-scheme: dark)' }));
      expect([stored, systemDark, bubbleThemeIsDark()]).toEqual([stored, systemDark, want]);
    }
  });

  it('a storage that refuses counts as no choice', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.stubGlobal('matchMedia', () => ({ matches: true }));
    expect(bubbleThemeIsDark()).toBe(true);
  });
});
