import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient, NodeNotification } from '../../lib/node';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { renderZh } from '../../ui/widgets/testUtils';
import { NodeMonitor } from './NodeMonitor';
import { NodeOverview } from './NodeOverview';
import { NodeSelfUpdatePanel } from './NodeSelfUpdatePanel';
import { NodeUsageDialog } from './NodeUsageDialog';

afterEach(cleanup);

/** A node client with only the calls a test gives; any other call fails the test loudly. */
function fakeClient(calls: Partial<Record<keyof NodeClient, unknown>>): NodeClient {
  return new Proxy(calls, {
    get: (target, name) => (name in target ? target[name as keyof NodeClient] : () => Promise.reject(new Error(`unexpected call ${String(name)}`))),
  }) as unknown as NodeClient;
}

const rowStatuses = () => Array.from(document.querySelectorAll('tr[data-session-id]')).map((r) => `${r.getAttribute('data-session-id')}:${r.getAttribute('data-status')}`);

describe('NodeOverview', () => {
  it('follows the node notifications and lets go of them when it goes away', async () => {
    let push: (n: NodeNotification) => void = () => {};
    const unsubscribe = vi.fn();
    const client = fakeClient({
      listSessionStates: vi.fn(async () => [
        { projectId: 'p1', projectName: 'Alpha', sessionId: 's1', name: 'one', status: 'idle', lastUserMessage: 'hello' },
        { projectId: 'p2', projectName: 'Beta', sessionId: 's2', name: 'two', status: 'completed' },
      ]),
      subscribeNotify: (fn: (n: NodeNotification) => void) => {
        push = fn;
        return unsubscribe;
      },
    });
    const onOpenSession = vi.fn();
    const onOpenSessionInProject = vi.fn();
    const view = renderZh(<NodeOverview client={client} projectId="p1" projectName="Alpha" onOpenSession={onOpenSession} onOpenSessionInProject={onOpenSessionInProject} />);
    await waitFor(() => expect(rowStatuses()).toEqual(['s2:completed', 's1:idle']));

    act(() => push({ kind: 'session_status', projectId: 'p1', sessionId: 's1', data: { status: 'waiting_approval' } }));
    expect(rowStatuses()).toEqual(['s1:waiting_approval', 's2:completed']);
    act(() => push({ kind: 'session_status', projectId: 'p2', sessionId: 's2', data: { status: 'deleted' } }));
    expect(rowStatuses()).toEqual(['s1:waiting_approval']);

    // The waiting filter keeps only waiting chats; its chip leads back to all.
    fireEvent.click(document.querySelector('[data-filter="waiting"]')!);
    expect(screen.getByTestId('overview-chip').textContent).toContain(L.waitingCount);
    act(() => push({ kind: 'session_status', projectId: 'p1', sessionId: 's9', data: { status: 'idle' } }));
    expect(rowStatuses()).toEqual(['s1:waiting_approval']);
    fireEvent.click(screen.getByTestId('overview-chip').querySelector('button')!);
    expect(rowStatuses()).toEqual(['s1:waiting_approval', 's9:idle']);

    fireEvent.click(document.querySelector('tr[data-session-id="s1"]')!);
    expect(onOpenSession).toHaveBeenCalledWith('s1');
    view.unmount();
    expect(unsubscribe).toHaveBeenCalledTimes(1);
  });
});

describe('NodeSelfUpdatePanel', () => {
  it('a node without self-update is called too old and offers no install', async () => {
    const client = fakeClient({ selfUpdateStatus: async () => Promise.reject(Object.assign(new Error('unknown route: POST /x'), { status: 404 })) });
    renderZh(<NodeSelfUpdatePanel client={client} currentVersion="1.0.0" onClose={() => {}} />);
    expect((await screen.findByTestId('nu-error')).textContent).toBe(L.nuTooOld);
    expect(document.querySelector('[data-action="nu-install"]')).toBeNull();
  });

  it('a refused install shows the node message and stays idle; a check without update keeps install off', async () => {
    const install = vi.fn(async () => ({ accepted: false, message: 'busy right now' }));
    let available = false;
    const client = fakeClient({
      selfUpdateStatus: async () => ({ enabled: true, currentVersion: '1.0.0', serviceManager: 'systemd' }),
      selfUpdateCheck: async () => (available ? { updateAvailable: true, latestVersion: '1.1.0', currentVersion: '1.0.0' } : { updateAvailable: false, reason: 'up to date', currentVersion: '1.0.0' }),
      selfUpdateInstall: install,
    });
    renderZh(<NodeSelfUpdatePanel client={client} projectId="p1" currentVersion="1.0.0" onClose={() => {}} />);
    expect((await screen.findByTestId('nu-current')).textContent).toBe('v1.0.0');
    const installButton = () => document.querySelector<HTMLButtonElement>('[data-action="nu-install"]')!;
    fireEvent.click(document.querySelector('[data-action="nu-check"]')!);
    expect((await screen.findByTestId('nu-message')).textContent).toBe('up to date');
    expect(installButton().disabled).toBe(true);

    available = true;
    fireEvent.click(document.querySelector('[data-action="nu-check"]')!);
    await waitFor(() => expect(installButton().disabled).toBe(false));
    fireEvent.click(screen.getByLabelText(L.nuForce));
    fireEvent.click(installButton());
    expect((await screen.findByTestId('nu-message')).textContent).toBe('busy right now');
    expect(install).toHaveBeenCalledWith('p1', true);
    expect(screen.getByTestId('node-self-update').dataset.phase).toBe('idle');
  });
});

describe('NodeUsageDialog', () => {
  it('asks for both summaries and the first page at once, and pages through 120 records', async () => {
    const summary = vi.fn(async (q: Record<string, unknown>) => ({
      total: { calls: 120, input: 4000, output: 1000, cacheRead: 1000, costUsd: 0.5 },
      groups: q.groupBy === 'day' ? [{ key: '2024-03-10', agg: { input: 4000, output: 1000, costUsd: 0.5 } }] : [{ key: 'veyra-chat', agg: { calls: 120, input: 4000 } }],
      rate: 7.2,
    }));
    const records = vi.fn(async (q: Record<string, unknown>) => ({
      rows: Array.from({ length: Math.min(50, 120 - Number(q.offset)) }, (_, i) => ({ id: `r${Number(q.offset) + i}`, ts: '2024-03-10T01:02:03Z', model: 'veyra-chat', costUsd: null })),
      total: 120,
    }));
    const client = fakeClient({ usageSummary: summary, usageRecords: records, usagePricing: async () => ({ rate: { CNY: 7.2 } }) });
    renderZh(<NodeUsageDialog client={client} projectId="p1" onClose={() => {}} />);
    await waitFor(() => expect(screen.getByTestId('usage-pager').textContent).toContain('1–50 / 120'));
    const range = screen.getByTestId('usage-range').textContent!.split(' – ');
    expect(summary.mock.calls.map((c) => c[0])).toEqual([
      { from: range[0], to: range[1], currency: 'USD', projectId: 'p1', groupBy: 'day' },
      { from: range[0], to: range[1], currency: 'USD', projectId: 'p1', groupBy: 'model' },
    ]);
    expect(records.mock.calls[0][0]).toEqual({ from: range[0], to: range[1], projectId: 'p1', limit: 50, offset: 0 });
    expect(screen.getByTestId('usage-pager').textContent).toContain('1 / 3');
    expect(screen.getByTestId('usage-records').querySelector('tbody td')!.textContent).toBe('03-10 01:02:03');

    fireEvent.click(screen.getByText(L.usagePageNext));
    fireEvent.click(await screen.findByText(L.usagePageNext));
    await waitFor(() => expect(screen.getByTestId('usage-pager').textContent).toContain('101–120 / 120'));
    expect(screen.getByTestId('usage-pager').textContent).toContain('3 / 3');
    expect(records.mock.calls.at(-1)![0]).toMatchObject({ offset: 100 });
  });
});

describe('NodeMonitor', () => {
  const host = {
    hostname: 'box',
    platform: 'linux',
    arch: 'x64',
    version: '1.2.3',
    disk: null,
    network: [{ name: 'lo', address: '127.0.0.1', family: 'IPv4', internal: true }],
    sessions: { total: 0, running: 0, waiting: 0, items: [] },
  };

  it('moves only to another group, keeps a failed move open with its message, renames only a changed name', async () => {
    const onMoveGroup = vi.fn(async (id: string) => {
      if (id === 'g3') throw new Error('no room in that group');
    });
    const onRename = vi.fn();
    const onMoved = vi.fn();
    const groups = [
      { id: 'g1', name: 'Home' },
      { id: 'g2', name: 'Lab' },
      { id: 'g3', name: 'Full' },
    ];
    renderZh(
      <NodeMonitor host={host} error="" label="Box" groups={groups} groupId="g1" onMoveGroup={onMoveGroup} onRename={onRename} onOpenUsage={() => {}} onOpenUpdate={() => {}} onMoved={onMoved} />,
    );
    // No disk and only internal interfaces: dashes, an empty storage table.
    expect(screen.getByText('1 个接口').parentElement!.querySelector('b')!.textContent).toBe('-');
    expect(screen.getByTestId('node-disks').querySelectorAll('tbody tr').length).toBe(0);

    const move = () => document.querySelector<HTMLButtonElement>('[data-action="move-group"]')!;
    const select = screen.getByLabelText(L.niGroup) as HTMLSelectElement;
    expect(move().disabled).toBe(true);
    fireEvent.change(select, { target: { value: 'g3' } });
    fireEvent.click(move());
    expect((await screen.findByRole('alert')).textContent).toBe('no room in that group');
    expect(onMoved).not.toHaveBeenCalled();
    fireEvent.change(select, { target: { value: 'g2' } });
    fireEvent.click(move());
    await waitFor(() => expect(onMoved).toHaveBeenCalledTimes(1));
    expect(onMoveGroup.mock.calls.map((c) => c[0])).toEqual(['g3', 'g2']);

    fireEvent.click(document.querySelector('[data-action="node-rename"]')!);
    fireEvent.click(await screen.findByText(L.save));
    await waitFor(() => expect(document.querySelector('.cq-modal-prompt')).toBeNull());
    expect(onRename).not.toHaveBeenCalled();
  });
});
