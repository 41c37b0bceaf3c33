import { describe, expect, it, vi } from 'vitest';
import type { OpenTarget } from '../../lib/desktop';
import { resolveOpenTarget } from './resolveOpenTarget';

const fleets = [
  { id: 'shared', nodes: ['n-shared', 'n-both'] },
  { id: 'f/1', nodes: ['n-own'] },
  { id: 'f2', nodes: ['n-both', 'n-own'] },
];
const chat = (nodeId: string | null, projectId = 'p 1', sessionId = 's/1'): OpenTarget => ({ kind: 'session', nodeId, projectId, sessionId });

describe('resolveOpenTarget', () => {
  it('turns each target into its route', async () => {
    const hub = async (nodeId: string) => (nodeId === 'n-shared' ? 'f-hub' : nodeId === 'n-fail' ? Promise.reject(new Error('down')) : null);
    const cases: Array<[string, OpenTarget, string]> = [
      ['workspace', { kind: 'workspace' }, '/workspace'],
      ['no project', chat(null, '', 's'), '/workspace'],
      ['no chat', chat('n-own', 'p', ''), '/workspace'],
      ['local, ids encoded', chat(null), '/local/sessions/p/p%201/s/s%2F1'],
      ['first listed group, encoded', chat('n-own'), '/fleets/f%2F1/nodes/n-own/sessions/p/p%201/s/s%2F1'],
      ['the shared group is passed over', chat('n-both', 'p', 's'), '/fleets/f2/nodes/n-both/sessions/p/p/s/s'],
      ['shared only: the Hub names the group', chat('n-shared', 'p', 's'), '/fleets/f-hub/nodes/n-shared/sessions/p/p/s/s'],
      ['unknown and the Hub names none', chat('n-gone'), '/workspace'],
      ['the Hub fails', chat('n-fail'), '/workspace'],
    ];
    for (const [name, target, route] of cases) {
      expect([name, await resolveOpenTarget(target, { fleets, lookupFleetId: hub })]).toEqual([name, route]);
    }
  });

  it('asks the Hub only when no listed group has the node, and without a lookup opens the workspace', async () => {
    const lookup = vi.fn(async () => 'f-hub');
    await resolveOpenTarget(chat('n-own'), { fleets, lookupFleetId: lookup });
    expect(lookup).not.toHaveBeenCalled();
    expect(await resolveOpenTarget(chat('n-shared'), { fleets })).toBe('/workspace');
    expect(await resolveOpenTarget(chat('n-shared'), { fleets, lookupFleetId: async () => '' })).toBe('/workspace');
  });
});
