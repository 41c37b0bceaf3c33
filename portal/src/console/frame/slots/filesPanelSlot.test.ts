import { describe, expect, it } from 'vitest';
import { routeFile } from './FilesPanelSlot';

describe('the file of the route', () => {
  it.each([
    ['/local/files/p/desktop/f/src/a%20b.ts', 'desktop', 'src/a b.ts'],
    ['/local/sessions/p/desktop/f/README.md', 'desktop', 'README.md'],
    ['/local/files/p/other/f/src/a.ts', 'desktop', null],
    ['/local/files/p/desktop/s/s1', 'desktop', null],
    ['/local/files/p/desktop', 'desktop', null],
    ['/fleets/f/nodes/p/files/p/q%201/f/x/y.md', 'q 1', 'x/y.md'],
  ])('%s for %s → %s', (route, project, file) => {
    expect(routeFile(route, project)).toBe(file);
  });
});
