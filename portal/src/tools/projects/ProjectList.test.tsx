import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node/types';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { ProjectList } from './ProjectList';

const projects = [{ id: 'p1', name: 'Site', workspaceRoot: '/srv/site', sessionCount: 2 }];

function fakeNode() {
  const client = {
    renameProject: vi.fn(async () => {}),
    updateConfig: vi.fn(async () => {
      throw new Error('folder does not exist');
    }),
    listDir: vi.fn(async (path: string) => ({ path: path || '/srv', entries: [] })),
    searchDir: vi.fn(),
  };
  return { client, node: client as unknown as NodeClient };
}
const item = () => document.querySelector('[data-project-id="p1"]') as HTMLElement;

afterEach(cleanup);

describe('ProjectList', () => {
  it('sends no rename for the same name with blanks around it, and one for a new name', async () => {
    const { client, node } = fakeNode();
    const onChanged = vi.fn();
    render(<ProjectList client={node} projects={projects} onOpen={() => {}} onChanged={onChanged} />);
    for (const [typed, calls] of [['  Site  ', 0], [' Docs ', 1]] as const) {
      fireEvent.click(within(item()).getByRole('button', { name: L.rename }));
      const input = within(item()).getByRole('textbox', { name: L.rename });
      fireEvent.change(input, { target: { value: typed } });
      fireEvent.keyDown(input, { key: 'Enter' });
      await waitFor(() => expect(client.renameProject).toHaveBeenCalledTimes(calls));
    }
    expect(client.renameProject).toHaveBeenCalledWith('p1', 'Docs');
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
  });

  it('reads the list again after a working folder change failed, and shows why', async () => {
    const { client, node } = fakeNode();
    const onChanged = vi.fn();
    render(<ProjectList client={node} projects={projects} onOpen={() => {}} onChanged={onChanged} />);
    fireEvent.click(within(item()).getByRole('button', { name: L.workspaceChange }));
    fireEvent.click(await screen.findByRole('button', { name: L.dirSelect }));
    await screen.findByText('folder does not exist');
    expect(client.updateConfig).toHaveBeenCalledWith('p1', { workspaceRoot: '/srv/site' });
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
  });
});
