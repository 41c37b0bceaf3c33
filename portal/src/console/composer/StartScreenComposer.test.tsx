import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import { RichComposer, type RichComposerProps } from './Composer';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const PROVIDERS = [{ id: 'ds', name: 'DeepSeek', hasApiKey: true, model: 'ds-chat', models: ['ds-chat', 'ds-coder'] }];

function setup(extra: Partial<RichComposerProps> = {}) {
  const client = {
    getState: vi.fn(async () => ({ draft: 'never' })),
    setSessionDraft: vi.fn(async () => undefined),
    listFiles: vi.fn(async () => ({ entries: [] })),
    searchFiles: vi.fn(async () => []),
    setSessionMode: vi.fn(async () => undefined),
    getNodeLlm: vi.fn(async () => ({ providers: PROVIDERS })),
    getConfig: vi.fn(async () => ({ models: [], hasApiKey: false })),
    setSessionLlm: vi.fn(async () => undefined),
    writeFileBase64: vi.fn(async () => undefined),
  } as unknown as NodeClient;
  const onSend = vi.fn(async () => null as string | null);
  const onEntryDraft = vi.fn();
  const props: RichComposerProps = {
    client,
    projectId: 'p',
    sessionId: null,
    status: 'idle',
    seed: null,
    contextUsage: null,
    height: null,
    onSend,
    onInterrupt: vi.fn(),
    onResume: vi.fn(),
    nodeId: 'n1',
    onEntryDraft,
    ...extra,
  };
  const view = render(<RichComposer {...props} />);
  const input = screen.getByRole('textbox');
  const type = (text: string) => {
    input.textContent = text;
    fireEvent.input(input);
  };
  return { client, input, type, onSend, onEntryDraft, props, view };
}

describe('composer on the start screen', () => {
  it('starts from the host draft, hands typing to the host after 600 ms or at unmount, and never talks to a chat', async () => {
    vi.useFakeTimers();
    const { client, input, type, onEntryDraft, props, view } = setup({ draft: 'hello' });
    expect(input.textContent).toBe('hello');
    // A later draft from the host still replaces the untouched text.
    view.rerender(<RichComposer {...props} draft="hello again" />);
    expect(input.textContent).toBe('hello again');

    type('first words');
    await act(async () => void vi.advanceTimersByTime(599));
    expect(onEntryDraft).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(onEntryDraft).toHaveBeenLastCalledWith('first words');

    view.rerender(<RichComposer {...props} draft="from host" />);
    expect(input.textContent).toBe('first words'); // typing wins over a late host draft

    type('second');
    view.unmount();
    expect(onEntryDraft).toHaveBeenLastCalledWith('second');
    expect(client.getState).not.toHaveBeenCalled();
    expect(client.setSessionDraft).not.toHaveBeenCalled();
  });

  it('stores the provider and mode choice only, and sends it with the first message', async () => {
    const { client, type, onSend, onEntryDraft } = setup();
    const providerSelect = (await screen.findByRole('option', { name: /DeepSeek/ })).closest('select')!;
    fireEvent.change(providerSelect, { target: { value: 'ds' } });
    const modeSelect = screen.getByRole('option', { name: /plan|计划/i }).closest('select')!;
    fireEvent.change(modeSelect, { target: { value: 'plan' } });
    expect(JSON.parse(localStorage.getItem('vyagent.composer.llm:n1:p')!)).toEqual({ providerId: 'ds', model: 'ds-chat' });
    expect(client.setSessionLlm).not.toHaveBeenCalled();
    expect(client.setSessionMode).not.toHaveBeenCalled();

    type('build it');
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
    await waitFor(() => expect(onSend).toHaveBeenCalledWith('build it', [], { mode: 'plan', model: 'ds-chat', providerId: 'ds' }));
    expect(onEntryDraft).toHaveBeenLastCalledWith('');
  });

  it('attaches incoming files once and reports them consumed', async () => {
    const onIncomingFilesConsumed = vi.fn();
    const files = [new File(['x'], 'notes.txt', { type: 'text/plain' })];
    const { client } = setup({ incomingFiles: files, onIncomingFilesConsumed });
    await screen.findByTitle('uploads/notes.txt');
    expect(onIncomingFilesConsumed).toHaveBeenCalledTimes(1);
    expect(client.writeFileBase64).toHaveBeenCalledWith('p', 'uploads/notes.txt', expect.any(String));
  });

  it.each(['/interrupt', '/resume', '/rename notes', '/rename '])('refuses %s, which needs a chat, keeping the text', async (command) => {
    const { type, onSend, props } = setup();
    type(command);
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
    const name = command.split(' ')[0];
    // Text as typed stays, to be sent once a chat exists.
    await screen.findByText(`${name} 只能在对话中使用：先发送一条消息开始对话`);
    expect(screen.getByRole('textbox').textContent).toBe(command);
    expect(props.onInterrupt).not.toHaveBeenCalled();
    expect(props.onResume).not.toHaveBeenCalled();
    expect(onSend).not.toHaveBeenCalled();
    expect(document.querySelector('.cq-modal-prompt')).toBeNull();
  });

  it('takes the focus when empty on a wide window, and not on a narrow one', async () => {
    const width = window.innerWidth;
    try {
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1280 });
      setup({ empty: true });
      await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('textbox')));
      cleanup();
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: 390 });
      setup({ empty: true });
      await new Promise((r) => requestAnimationFrame(() => r(null)));
      expect(document.activeElement).not.toBe(screen.getByRole('textbox'));
    } finally {
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
    }
  });

  it('refuses to send while not connected, keeping the text', async () => {
    const { type, onSend } = setup({ connected: false });
    type('hello');
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
    await screen.findByText('未连接，暂时无法发送');
    expect(onSend).not.toHaveBeenCalled();
    expect(screen.getByRole('textbox').textContent).toBe('hello');
  });
});
