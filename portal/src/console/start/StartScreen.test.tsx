import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';
import { consoleKeys } from '../frame/storageKeys';
import { ENTRY_DRAFT_MAX, readEntryDraft, writeEntryDraft } from './entryDraft';
import { StartScreen, type StartScreenProps } from './StartScreen';

function fakeClient(keyed: boolean) {
  return {
    descriptor: { id: 'n1' },
    getNodeLlm: vi.fn(async () => ({ providers: [{ id: 'p', name: 'P', hasApiKey: keyed, model: 'm', models: ['m'] }] })),
    getConfig: vi.fn(async () => ({ models: [], hasApiKey: keyed })),
    listFiles: vi.fn(async () => ({ entries: [] })),
    searchFiles: vi.fn(async () => []),
    writeFileBase64: vi.fn(async () => undefined),
  } as unknown as NodeClient;
}

function setup(keyed: boolean, extra: Partial<StartScreenProps> = {}) {
  const client = fakeClient(keyed);
  const props: StartScreenProps = { client, projectId: 'p1', onStart: vi.fn(async () => null), onOpenLlmSettings: vi.fn(), ...extra };
  render(<StartScreen {...props} />);
  return { client, props };
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe('start-screen draft', () => {
  it.each([
    ['a draft of 9,000 characters keeps its first 8,000', 'x'.repeat(9_000), 'x'.repeat(ENTRY_DRAFT_MAX)],
    ['an empty draft removes the key', '', null],
  ])('%s', (_name, text, stored) => {
    localStorage.setItem(consoleKeys.entryDraft('n1', 'p1'), 'old');
    writeEntryDraft('n1', 'p1', text);
    expect(localStorage.getItem(consoleKeys.entryDraft('n1', 'p1'))).toBe(stored);
    expect(readEntryDraft('n1', 'p2')).toBe('');
  });
});

describe('StartScreen', () => {
  it('fills its composer from the stored draft and offers starters when a model can answer', async () => {
    writeEntryDraft('n1', 'p1', 'half-written task');
    setup(true);
    await waitFor(() => expect(screen.getByRole('textbox').textContent).toBe('half-written task'));
    fireEvent.click(await screen.findByText(L.starterBuild));
    expect(screen.getByRole('textbox').textContent).toBe(L.starterBuild);
    expect(screen.queryByText(L.llmQuickTitle)).toBeNull();
  });

  it('shows the model guide instead of the starters without a keyed provider', async () => {
    const { props } = setup(false);
    fireEvent.click(await screen.findByText(L.llmQuickHaveKey));
    expect(props.onOpenLlmSettings).toHaveBeenCalled();
    expect(screen.queryByText(L.startersTitle)).toBeNull();
  });

  it('attaches files pasted for it once and reports them taken', async () => {
    const onPastedFilesConsumed = vi.fn();
    const files = [new File(['a'], 'plan.md', { type: 'text/markdown' })];
    const { client } = setup(true, { pastedFiles: files, onPastedFilesConsumed });
    await screen.findByTitle('uploads/plan.md');
    expect(onPastedFilesConsumed).toHaveBeenCalledTimes(1);
    expect(client.writeFileBase64).toHaveBeenCalledTimes(1);
  });
});
