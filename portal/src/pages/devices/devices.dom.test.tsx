import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { createEnrollmentCode, createNodeGrant, listNodeActivity, listNodeGrants, removeFleetNode, revokeNodeGrant } from '../../lib/hub/fleetApi';
import { HubError } from '../../lib/hub/request';
import { saveHubSession } from '../../lib/hub/session';
import type { Fleet, NodeActivityEntry, NodeGrant } from '../../lib/hub/types';
import { NodesTab } from '../workspace/NodesTab';
import type { WorkspaceDevice } from '../workspace/workspaceModel';
import { CopyText } from './CopyText';
import { NodeActivityDialog } from './NodeActivityDialog';
import { NodeShareDialog } from './NodeShareDialog';

vi.mock('../../lib/hub/fleetApi', () => ({
  createEnrollmentCode: vi.fn(),
  createFleet: vi.fn(),
  createNodeGrant: vi.fn(),
  deleteFleet: vi.fn(),
  getFleetPairing: vi.fn(),
  leaveSharedNode: vi.fn(),
  listNodeActivity: vi.fn(),
  listNodeGrants: vi.fn(),
  moveFleetNode: vi.fn(),
  removeFleetNode: vi.fn(),
  renameFleet: vi.fn(),
  renameFleetNode: vi.fn(),
  revokeNodeGrant: vi.fn(),
  issueTerminalCredential: vi.fn(),
}));

const withI18n = (ui: React.ReactNode) => render(<I18nProvider>{ui}</I18nProvider>);

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

function device(i: number, extra: Partial<WorkspaceDevice> = {}): WorkspaceDevice {
  const id = 'n' + String(i).padStart(3, '0');
  return {
    nodeId: id, label: 'Box ' + id, online: true, platform: 'linux', version: '1', ip: '', lastStartedAt: null, projects: [],
    totals: { projects: 0, running: 0, waiting: 0 }, sessions: [], fleetId: 'f_un', fleetName: 'Ungrouped', ...extra,
  } as WorkspaceDevice;
}
const UNGROUPED: Fleet = { id: 'f_un', name: 'Ungrouped', ungrouped: true, nodeCount: 0 };
const LAB: Fleet = { id: 'f_lab', name: 'Lab', ungrouped: false, nodeCount: 0 };

describe('devices tab', () => {
  // 201 devices: three pages, the last with one card. Each card the DOM emulator draws costs time, so the
  // last page and the filtered list are kept short.
  it('pages 201 devices by 100, and a new filter returns to the first page', async () => {
    const nodes = Array.from({ length: 201 }, (_, i) => device(i));
    withI18n(<NodesTab fleets={[UNGROUPED]} nodes={nodes} onReload={async () => {}} onOpenTask={() => {}} />);
    await screen.findByText('Page 1 / 3');
    expect(screen.getByText('201 total, showing 1–100')).toBeTruthy();
    expect(document.querySelectorAll('.ws-card')).toHaveLength(100);
    fireEvent.click(screen.getByText('Next'));
    fireEvent.click(screen.getByText('Next'));
    expect(screen.getByText('Page 3 / 3')).toBeTruthy();
    expect(screen.getByText('201 total, showing 201–201')).toBeTruthy();
    expect(document.querySelectorAll('.ws-card')).toHaveLength(1);
    fireEvent.change(screen.getByLabelText('Filter devices'), { target: { value: 'box n02' } });
    expect(screen.getByText('Page 1 / 1')).toBeTruthy();
    expect(screen.getByText('10 total, showing 1–10')).toBeTruthy();
  });

  it('offers a top-up in the enrollment dialog after a removal refused for node billing, for the named group first', async () => {
    vi.mocked(removeFleetNode).mockRejectedValue(new HubError('suspended', { code: 'node_billing_suspended', status: 402 }));
    vi.mocked(createEnrollmentCode).mockResolvedValue({ code: 'AB12', expiresAt: '2026-03-01T10:00:00Z' });
    withI18n(<NodesTab fleets={[UNGROUPED, LAB]} nodes={[device(1, { fleetId: 'f_lab', fleetName: 'Lab' })]} onReload={async () => {}} onOpenTask={() => {}} />);
    fireEvent.click(await screen.findByText('Remove'));
    fireEvent.click(screen.getAllByText('Remove').at(-1)!);
    await waitFor(() => expect(removeFleetNode).toHaveBeenCalledWith('http://hub.test', 'tok', 'f_lab', 'n001'));
    fireEvent.click(screen.getAllByText('New enrollment code')[0]);
    expect(await screen.findByText('Top up')).toBeTruthy();
    fireEvent.click(screen.getAllByText('New enrollment code').at(-1)!);
    await waitFor(() => expect(createEnrollmentCode).toHaveBeenCalledWith('http://hub.test', 'tok', 'f_lab'));
    // A code request that goes through clears the hint.
    await screen.findByTestId('enroll-code-view');
    expect(screen.queryByText('Top up')).toBeNull();
    expect(screen.getByText('vyagent link --hub http://hub.test --code AB12')).toBeTruthy();
  });

  it.each([
    ['a code that could break out of the command line', 'http://hub.test', 'AB; rm -rf ~', /^The code the Hub returned holds characters/],
    ['a Hub address that could', 'https://hub.test/$(id)', 'AB12', /^The Hub address https:\/\/hub\.test\/\$\(id\) holds characters/],
  ])('with %s, says why the commands are kept back and still shows the code', async (_name, base, code, said) => {
    saveHubSession(base, 'tok');
    vi.mocked(createEnrollmentCode).mockResolvedValue({ code, expiresAt: '2026-03-01T10:00:00Z' });
    withI18n(<NodesTab fleets={[UNGROUPED, LAB]} nodes={[device(1)]} onReload={async () => {}} onOpenTask={() => {}} />);
    fireEvent.click(await screen.findByText('New enrollment code'));
    fireEvent.click(screen.getAllByText('New enrollment code').at(-1)!);
    await screen.findByTestId('enroll-code-view');
    expect(screen.getByTestId('enroll-commands-refused').textContent).toMatch(said);
    expect(document.querySelectorAll('.dv-cmd')).toHaveLength(0);
    expect(screen.getByText(code)).toBeTruthy();
  });
});

describe('share dialog', () => {
  const grant = (id: string, status: NodeGrant['status'], revokedReason: string | null = null): NodeGrant => ({
    id, toUser: { id: 'u_' + id, label: 'user ' + id }, allowModelSpend: true, createdAt: '', expiresAt: '2026-04-01T00:00:00Z', status, revokedAt: null, revokedReason,
  });

  it('defaults to seven days on, sends the expiry in UTC, and revokes only after a confirmation', async () => {
    vi.mocked(listNodeGrants).mockResolvedValue([grant('a', 'active'), grant('b', 'revoked', 'self'), grant('c', 'expired')]);
    vi.mocked(createNodeGrant).mockResolvedValue({});
    vi.mocked(revokeNodeGrant).mockResolvedValue(null);
    const opened = new Date(2026, 2, 10, 10, 37, 25).getTime();
    withI18n(<NodeShareDialog fleetId="f1" nodeId="n1" nodeLabel="Box" onClose={() => {}} now={() => opened} />);
    await screen.findByText('user a');
    expect((document.querySelector('input[name="share-expiry"]') as HTMLInputElement).value).toBe('2026-03-17T10:37');
    expect(screen.getByText('Left by user')).toBeTruthy();
    expect(screen.getAllByText('Revoke')).toHaveLength(1);

    const account = document.querySelector('input[name="share-account"]') as HTMLInputElement;
    fireEvent.change(account, { target: { value: '   ' } });
    expect((screen.getByText('Grant').closest('button') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(account, { target: { value: ' bob@example.com ' } });
    fireEvent.click(screen.getByText('Grant'));
    await waitFor(() =>
      expect(createNodeGrant).toHaveBeenCalledWith('http://hub.test', 'tok', 'f1', 'n1', {
        account: 'bob@example.com', expiresAt: new Date(2026, 2, 17, 10, 37).toISOString(), allowModelSpend: true,
      }),
    );
    await waitFor(() => expect(account.value).toBe(''));

    fireEvent.click(screen.getByText('Revoke'));
    expect(revokeNodeGrant).not.toHaveBeenCalled();
    fireEvent.click(screen.getAllByText('Revoke').at(-1)!);
    await waitFor(() => expect(revokeNodeGrant).toHaveBeenCalledWith('http://hub.test', 'tok', 'f1', 'n1', 'a'));
  });
});

describe('activity dialog', () => {
  it('loads 50 at a time until the total, keeps them through a language switch, and tells unknown actions and the own account apart', async () => {
    const entries: NodeActivityEntry[] = Array.from({ length: 120 }, (_, i) => ({
      id: 'e' + i, ts: '2026-03-01T10:00:00Z', actor: { label: 'Me myself', userId: 'u_me', via: 'operator' }, action: i === 0 ? 'odd_thing' : 'enroll', result: 'ok', summary: 'Did an odd thing',
    }));
    vi.mocked(listNodeActivity).mockImplementation(async (_b, _t, _n, opts = {}) => ({ items: entries.slice(opts.offset ?? 0, (opts.offset ?? 0) + (opts.limit ?? 50)), total: 120 }));
    withI18n(<NodeActivityDialog nodeId="n1" nodeLabel="Box" selfUserId="u_me" onClose={() => {}} />);
    await screen.findByText('Did an odd thing');
    const rows = () => document.querySelectorAll('.ws-act-row').length;
    expect(rows()).toBe(50);
    for (const expected of [100, 120]) {
      await act(async () => fireEvent.click(screen.getByText('Load more')));
      await waitFor(() => expect(rows()).toBe(expected));
    }
    expect(screen.queryByText('Load more')).toBeNull();
    const first = document.querySelector('.ws-act-row')!;
    expect(first.textContent).toContain('Me');
    expect(first.textContent).toContain('Share recipient');
    expect(screen.getByText(/GATEWAY_HUB_ACTIVITY_URL/)).toBeTruthy();

    // Another window switches the language: the dialog follows it and keeps every page it loaded.
    const asked = vi.mocked(listNodeActivity).mock.calls.length;
    act(() => void window.dispatchEvent(new StorageEvent('storage', { key: 'vyagent.portal.lang', newValue: 'zh' })));
    await screen.findByText('关闭');
    expect(rows()).toBe(120);
    expect(vi.mocked(listNodeActivity).mock.calls.length).toBe(asked);
  });

  it('shows a hostile page without breaking: codes named like object members, fields of the wrong kind, entries that are none', async () => {
    const actor = { label: 'Ann', userId: 'u_a', via: 'owner' };
    vi.mocked(listNodeActivity).mockResolvedValue({
      items: [
        { id: 'a', ts: '2026-03-01T10:00:00Z', actor, action: '__proto__', result: 'ok', summary: 'Proto summary' },
        { id: 'b', ts: '2026-03-01T10:00:00Z', actor, action: 'toString', result: 'ok', summary: 'ToString summary' },
        { id: 'c', ts: 7, actor: null, action: { x: 1 }, result: ['ok'], summary: { text: 'no' }, target: 5, client: 'web' },
        null,
        'an entry',
        { id: 'd', ts: '2026-03-01T10:00:00Z', actor, action: 'rename_node', result: 'ok', summary: '' },
      ],
      total: 6,
    } as never);
    withI18n(<NodeActivityDialog nodeId="n1" nodeLabel="Box" onClose={() => {}} />);
    await screen.findByText('Proto summary');
    const rows = [...document.querySelectorAll('.ws-act-row')];
    expect(rows.map((r) => r.querySelector('.ws-act-do')?.textContent)).toEqual(['Proto summary', 'ToString summary', '', 'Renamed the node']);
    // The odd entry keeps what can be read of it: its one text detail, and it counts as not ok.
    expect(rows[2]!.querySelector('.ws-act-bottom')?.textContent).toBe('Client web');
    expect(rows[2]!.classList.contains('is-bad')).toBe(true);
  });
});

describe('copy button', () => {
  afterEach(() => vi.useRealTimers());

  // A busy page can draw the outcome long after the copy ended: the 1.5 s it shows count from the drawing.
  it('shows "Copied" for 1.5 s from when the page shows it, and each copy starts the time again', async () => {
    vi.useFakeTimers();
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: vi.fn(async () => {}) }, configurable: true });
    withI18n(<CopyText text="vyagent link" />);
    const button = () => screen.getByRole('button');
    await act(async () => {
      fireEvent.click(button());
      for (let i = 0; i < 10; i++) await Promise.resolve(); // the copy ends
      vi.advanceTimersByTime(4000); // and the page draws only when the act ends
    });
    expect(button().textContent).toBe('Copied');
    act(() => void vi.advanceTimersByTime(1000));
    await act(async () => {
      fireEvent.click(button());
      await Promise.resolve();
    });
    act(() => void vi.advanceTimersByTime(1499));
    expect(button().textContent).toBe('Copied');
    act(() => void vi.advanceTimersByTime(1));
    expect(button().textContent).toBe('Copy');
  });
});
