import { describe, expect, it } from 'vitest';
import { consoleSessionPath, routeSegments } from '../../context/router';
import { createLatestGuard, decodeRouteSegment, devicePath } from '.';

describe('latest-request guard', () => {
  it('applies only the newest answer, whatever order the answers arrive in', async () => {
    const guard = createLatestGuard();
    const applied: string[] = [];
    const load = (name: string, ms: number) => {
      const ticket = guard.next();
      return new Promise<void>((r) => setTimeout(r, ms)).then(() => {
        if (guard.isLatest(ticket)) applied.push(name);
      });
    };
    // The older load is the slower one: its answer arrives last and must be dropped.
    await Promise.all([load('older', 20), load('newer', 1)]);
    expect(applied).toEqual(['newer']);
  });

  it('drops every pending answer after cancel', () => {
    const guard = createLatestGuard();
    const ticket = guard.next();
    guard.cancel();
    expect(guard.isLatest(ticket)).toBe(false);
  });
});

describe('devicePath', () => {
  it.each([
    ['f_alice', 'n_desk', '/fleets/f_alice/nodes/n_desk'],
    ['a/b', 'x?y#z', '/fleets/a%2Fb/nodes/x%3Fy%23z'],
    ['组', 'n 1', '/fleets/%E7%BB%84/nodes/n%201'],
  ])('(%s, %s) → %s, and the ids read back unchanged', (fleetId, nodeId, path) => {
    expect(devicePath(fleetId, nodeId)).toBe(path);
    const [, fleet, , node] = routeSegments(path);
    expect([decodeRouteSegment(fleet!), decodeRouteSegment(node!)]).toEqual([fleetId, nodeId]);
  });

  it('keeps a chat path under the device in four segments plus the console part', () => {
    expect(consoleSessionPath(devicePath('f/1', 'n'), 'p', 's')).toBe('/fleets/f%2F1/nodes/n/sessions/p/p/s/s');
  });

  it('leaves a malformed segment as it is', () => {
    expect(decodeRouteSegment('%E0%A4%A')).toBe('%E0%A4%A');
  });
});
