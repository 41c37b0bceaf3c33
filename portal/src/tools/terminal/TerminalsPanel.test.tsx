import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { TerminalsPanel } from './TerminalsPanel';

function fakeTerminals(overrides: Record<string, unknown> = {}) {
  const mock = {
    listTerminals: vi.fn(async () => [{ id: 't1', label: 'one', cwd: '/w', status: 'running' }]),
    getTerminalSettings: vi.fn(async () => ({ retentionDays: 7 })),
    updateTerminalSettings: vi.fn(async (_p: string, patch: { retentionDays: number }) => ({ retentionDays: patch.retentionDays })),
    createTerminal: vi.fn(async () => ({ id: 't2', label: 'two', cwd: '/w', status: 'running' })),
    closeTerminal: vi.fn(async () => ({ id: 't1', label: 'one', cwd: '/w', status: 'exited' })),
    streamTerminals: vi.fn(() => () => undefined),
    ...overrides,
  };
  return { client: mock as unknown as NodeClient, mock };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('TerminalsPanel', () => {
  it('saves a retention of 1 to 365 days and confirms it for a moment', async () => {
    const { client, mock } = fakeTerminals();
    render(<TerminalsPanel client={client} projectId="p" onOpenTerminal={() => undefined} />);
    const field = await screen.findByDisplayValue('7');
    fireEvent.change(field, { target: { value: '400' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(mock.updateTerminalSettings).not.toHaveBeenCalled();
    vi.useFakeTimers();
    fireEvent.change(field, { target: { value: '30' } });
    fireEvent.blur(field);
    await act(async () => undefined);
    expect(mock.updateTerminalSettings).toHaveBeenCalledWith('p', { retentionDays: 30 });
    expect(screen.getByText(`${L.termSave} ✓`)).toBeTruthy();
    act(() => vi.advanceTimersByTime(1800));
    expect(screen.queryByText(`${L.termSave} ✓`)).toBeNull();
  });

  it('puts a new terminal on top and opens it; stopping replaces the entry', async () => {
    const { client } = fakeTerminals();
    const opened: string[] = [];
    render(<TerminalsPanel client={client} projectId="p" onOpenTerminal={(t) => opened.push(t.id)} />);
    await screen.findByText('one');
    fireEvent.click(document.querySelector('[data-action="new-terminal"]')!);
    await waitFor(() => expect(opened).toEqual(['t2']));
    expect([...document.querySelectorAll('.cq-term-row')].map((r) => r.getAttribute('data-terminal-id'))).toEqual(['t2', 't1']);
    fireEvent.click(document.querySelector('[data-terminal-id="t1"] [data-action="stop"]')!);
    await waitFor(() => expect(document.querySelector('[data-terminal-id="t1"]')!.getAttribute('data-status')).toBe('exited'));
    expect(document.querySelector('[data-terminal-id="t1"] [data-action="stop"]')).toBeNull();
  });

  it('recognises a node without terminals', async () => {
    const { client } = fakeTerminals({
      listTerminals: vi.fn(async () => {
        throw new Error('HTTP 404: unknown route');
      }),
    });
    render(<TerminalsPanel client={client} projectId="p" onOpenTerminal={() => undefined} />);
    expect(await screen.findByText(L.termUnsupported)).toBeTruthy();
    expect(document.querySelector('[data-action="new-terminal"]')).toBeNull();
  });

  it('is one Tab stop by keyboard: arrows walk the terminals and their buttons, past those of a busy row', async () => {
    const { client } = fakeTerminals({
      listTerminals: vi.fn(async () => [
        { id: 't1', label: 'one', cwd: '/w', status: 'running' },
        { id: 't2', label: 'two', cwd: '/w', status: 'exited' },
      ]),
      // Removing t1 never ends: its row stays busy.
      removeTerminal: vi.fn(() => new Promise(() => undefined)),
    });
    const opened: string[] = [];
    render(<TerminalsPanel client={client} projectId="p" onOpenTerminal={(t) => opened.push(t.id)} />);
    await screen.findByText('two');
    const list = screen.getByRole('list', { name: L.railTerminal });
    const stops = () => Array.from(list.querySelectorAll<HTMLElement>('button')).filter((b) => b.tabIndex === 0);
    const action = () => (document.activeElement as HTMLElement).dataset.action;
    const row = () => document.activeElement?.closest('li')?.getAttribute('data-terminal-id');
    const key = (k: string) => fireEvent.keyDown(document.activeElement!, { key: k });
    expect(stops()).toHaveLength(1);
    stops()[0]!.focus();
    expect([row(), action()]).toEqual(['t1', 'open']);
    key('ArrowDown');
    key('ArrowRight');
    expect([row(), action()]).toEqual(['t2', 'rename']);
    expect(stops()).toEqual([document.activeElement]);

    fireEvent.click(document.querySelector('[data-terminal-id="t1"] [data-action="remove"]')!);
    await waitFor(() => expect(document.querySelector<HTMLButtonElement>('[data-terminal-id="t1"] [data-action="rename"]')!.disabled).toBe(true));
    key('ArrowUp');
    expect([row(), action()]).toEqual(['t1', 'open']);
    fireEvent.click(document.activeElement!);
    expect(opened).toEqual(['t1']);
  });
});
