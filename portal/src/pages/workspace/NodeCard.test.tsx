import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import type { FleetNode } from '../../lib/hub/types';
import { NodeCard, type NodeCardProps } from './NodeCard';
import { SearchBox } from './SearchBox';
import type { NodeShareSummary } from './workspaceModel';

const base: FleetNode = {
  nodeId: 'n_1',
  label: 'Desk',
  online: true,
  platform: 'linux',
  version: '0.3',
  ip: '10.0.0.2',
  lastStartedAt: null,
  projects: [],
  totals: { projects: 0, running: 0, waiting: 0 },
  sessions: [],
};

function card(props: Omit<Partial<NodeCardProps>, 'node'> & { node?: Partial<FleetNode> } = {}) {
  const { node, ...rest } = props;
  render(
    <I18nProvider>
      <NodeCard node={{ ...base, ...node }} {...rest} />
    </I18nProvider>,
  );
  return document.querySelector('.ws-card')!;
}

const chips = () => [...document.querySelectorAll('.ws-mini')].map((c) => c.textContent);
const share = (i: number, over: Partial<NodeShareSummary> = {}): NodeShareSummary => ({
  grantId: 'g' + i,
  toUserLabel: 'User ' + i,
  createdAt: '2026-01-02T03:04:00Z',
  expiresAt: '2026-02-02T03:04:00Z',
  status: 'active',
  ...over,
});

beforeEach(() => localStorage.setItem('vyagent.portal.lang', 'en'));
afterEach(cleanup);

describe('NodeCard content', () => {
  it('names a device without a label by its id, in the name and the sub line', () => {
    card({ node: { label: '' }, fleetName: 'Lab' });
    expect(document.querySelector('.ws-card-label')?.textContent).toBe('n_1');
    expect(document.querySelector('.ws-card-sub')?.textContent).toBe('Lab · n_1');
  });

  it.each([
    ['totals stand in for an empty project list', { node: { totals: { projects: 3, running: 0, waiting: 0 } } }, ['Projects 3', 'Running 0']],
    ['stats of 0 win over the record', { node: { projects: [{ id: 'p', name: 'P' }] }, stats: { projects: 0 } }, ['Projects 0', 'Running 0']],
    ['waiting and errors only above 0', { node: { totals: { projects: 0, running: 1, waiting: 2 } }, stats: { error: 2 } }, ['Projects 0', 'Running 1', 'Waiting 2', 'Error 2']],
    ['no error chip without stats', { node: { totals: { projects: 0, running: 0, waiting: 0 } } }, ['Projects 0', 'Running 0']],
  ])('%s', (_name, props, expected) => {
    card(props as Parameters<typeof card>[0]);
    expect(chips()).toEqual(expected);
  });

  it('a running count of 0 is neither live nor a link', () => {
    card({ onOpenTask: vi.fn() });
    const running = document.querySelector('.ws-mini-violet')!;
    expect(running.className).not.toMatch(/live|link/);
    expect(running.getAttribute('role')).toBeNull();
  });

  it.each([
    [[{ lastCompletedAt: '2026-01-01T10:00:00Z' }, { lastCompletedAt: '2026-01-02T09:00:00Z' }, { lastCompletedAt: null }], true],
    [[{ lastCompletedAt: null }], false],
  ])('the last completed chat (%#)', (finished, hasTime) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-01-02T10:00:00Z'));
    const sessions = finished.map((s, i) => ({ sessionId: 's' + i, projectId: 'p', name: null, status: 'completed', lastStartedAt: null, ...s }));
    card({ node: { sessions } });
    const text = document.querySelector('.ws-card-last-done')!.textContent!;
    vi.useRealTimers();
    if (hasTime) expect(text).toMatch(/^Last completed 1\s?(h|hour|hr)/);
    else expect(text).toBe('Last completed -');
  });

  it.each([
    ['one share shows the recipient and its dates', [share(1)], true, 'User 1', null],
    ['an unparsable expiry stays as written', [share(1, { expiresAt: 'never', status: 'expired' })], false, 'Expired never', null],
    ['five shares with a handler show one button', [1, 2, 3, 4, 5].map((i) => share(i)), true, null, 'Shared with 5 accounts'],
    ['five shares without a handler show nothing', [1, 2, 3, 4, 5].map((i) => share(i)), false, null, null],
  ])('%s', (_name, shares, withHandler, line, button) => {
    card({ shares, onOpenShares: withHandler ? vi.fn() : undefined });
    const list = document.querySelector('.ws-card-shares');
    if (line) expect(list?.textContent).toContain(line);
    else expect(list).toBeNull();
    expect(document.querySelector('.ws-card-shares-more')?.textContent ?? null).toBe(button);
  });
});

describe('NodeCard keys and clicks', () => {
  it('Enter on a counter opens that chat kind, not the card; Enter on the card opens it', () => {
    const onOpen = vi.fn();
    const onOpenTask = vi.fn();
    const root = card({ node: { totals: { projects: 0, running: 0, waiting: 1 } }, onOpen, onOpenTask });
    const waiting = document.querySelector<HTMLElement>('.ws-mini-amber')!;
    expect(waiting.getAttribute('role')).toBe('button');
    fireEvent.keyDown(waiting, { key: 'Enter' });
    fireEvent.click(waiting);
    expect(onOpenTask.mock.calls).toEqual([['waiting'], ['waiting']]);
    expect(onOpen).not.toHaveBeenCalled();
    fireEvent.click(root.querySelector('.ws-card-open')!);
    expect(onOpen).toHaveBeenCalledTimes(1);
    fireEvent.click(root);
    expect(onOpen).toHaveBeenCalledTimes(2);
    // One control per control: nothing interactive inside another.
    expect(root.getAttribute('role')).toBeNull();
  });

  it('without onOpen the card is not focusable and shows no chevron', () => {
    const root = card();
    expect(root.querySelector('button, [tabindex]')).toBeNull();
    expect(document.querySelector('.ws-card-go')).toBeNull();
  });

  it('the share button does not open the card', () => {
    const onOpen = vi.fn();
    const onOpenShares = vi.fn();
    card({ shares: [share(1), share(2)], onOpen, onOpenShares });
    fireEvent.click(document.querySelector('.ws-card-shares-more')!);
    expect([onOpenShares.mock.calls.length, onOpen.mock.calls.length]).toEqual([1, 0]);
  });
});

describe('SearchBox', () => {
  it('reports each full text; clearing reports "" and the button goes', () => {
    const seen: string[] = [];
    function Host() {
      const [v, setV] = useState('');
      return (
        <I18nProvider>
          <SearchBox value={v} onChange={(x) => (seen.push(x), setV(x))} label="Filter" clearLabel="Clear" />
        </I18nProvider>
      );
    }
    render(<Host />);
    const input = screen.getByRole('textbox', { name: 'Filter' });
    expect(screen.queryByRole('button', { name: 'Clear' })).toBeNull();
    fireEvent.change(input, { target: { value: ' ab' } });
    fireEvent.change(input, { target: { value: ' abC' } });
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(seen).toEqual([' ab', ' abC', '']);
    expect(screen.queryByRole('button', { name: 'Clear' })).toBeNull();
  });
});
