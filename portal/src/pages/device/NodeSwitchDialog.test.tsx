import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { listFleetNodes, listFleets } from '../../lib/hub/fleetApi';
import { saveHubSession } from '../../lib/hub/session';
import type { Fleet, FleetNode } from '../../lib/hub/types';
import { filterSwitchGroups, NodeSwitchDialog } from './NodeSwitchDialog';

// The device switcher: the filter over label, id and group name, groups left empty, a group whose devices
// fail to load, and what a pick does.

vi.mock('../../lib/hub/fleetApi', () => ({ listFleets: vi.fn(), listFleetNodes: vi.fn() }));

const fleet = (id: string, name: string): Fleet => ({ id, name, ungrouped: false, nodeCount: 0 }) as Fleet;
const device = (nodeId: string, label: string): FleetNode =>
  ({ nodeId, label, online: true, platform: 'linux', version: '1', ip: '', lastStartedAt: null, projects: [], totals: { projects: 0, running: 0, waiting: 0 }, sessions: [] }) as FleetNode;

const GROUPS = [
  { fleet: fleet('g1', 'Office'), nodes: [device('box7', 'Build Box'), device('lap1', 'Laptop')] },
  { fleet: fleet('g2', 'Lab'), nodes: [device('gpu1', 'Trainer')] },
];

describe('filterSwitchGroups', () => {
  it.each([
    ['', ['box7', 'lap1', 'gpu1']],
    ['  BUILD ', ['box7']], // label, any case, trimmed
    ['GPU', ['gpu1']], // node id
    ['lab', ['gpu1']], // group name keeps the whole group
    ['office', ['box7', 'lap1']],
    ['nothing', []],
  ])('%j keeps %j and drops groups left empty', (filter, ids) => {
    const shown = filterSwitchGroups(GROUPS, filter);
    expect(shown.flatMap((g) => g.nodes.map((n) => n.nodeId))).toEqual(ids);
    expect(shown.every((g) => g.nodes.length > 0)).toBe(true);
  });
});

describe('NodeSwitchDialog', () => {
  beforeEach(() => {
    saveHubSession('http://hub.test', 'tok');
    window.history.replaceState(null, '', '/fleets/g1/nodes/box7');
    vi.mocked(listFleets).mockResolvedValue([fleet('g1', 'Office'), fleet('g2', 'Lab')]);
    vi.mocked(listFleetNodes).mockImplementation(async (_b, _t, id) => {
      if (id === 'g2') throw new Error('down');
      return GROUPS[0]!.nodes;
    });
  });
  afterEach(cleanup);

  async function mount(onClose = vi.fn()) {
    render(
      <I18nProvider>
        <NodeSwitchDialog open onClose={onClose} current={{ fleetId: 'g1', nodeId: 'box7' }} />
      </I18nProvider>,
    );
    await act(async () => {
      for (let i = 0; i < 6; i++) await Promise.resolve();
    });
    return onClose;
  }

  it('marks the current device; picking it only closes, picking another opens its page', async () => {
    const onClose = await mount();
    // The group whose list failed counts as empty and is not shown.
    expect(screen.queryByText('Lab')).toBeNull();
    const current = document.querySelector('.ws-card.is-current')!;
    expect(current.textContent).toContain('Current');
    fireEvent.click(current);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(window.location.pathname).toBe('/fleets/g1/nodes/box7');
    fireEvent.click(screen.getByText('Laptop'));
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(window.location.pathname).toBe('/fleets/g1/nodes/lap1');
  });
});
