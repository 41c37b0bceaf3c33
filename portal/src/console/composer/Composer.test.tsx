import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ComponentProps } from 'react';
import type { NodeClient } from '../../lib/node';
import { DEFAULT_CONSOLE_LABELS } from '../../ui/labels';
import { RichComposer } from './Composer';
import { fieldValue, renderValue } from './richDom';

afterEach(cleanup);

const PROVIDERS = [
  { id: 'ds', name: 'DeepSeek', hasApiKey: true, model: 'ds-chat', models: ['ds-chat', 'ds-coder', 'ds-embed'], nonChat: ['ds-embed'] },
  { id: 'oa', name: 'OpenAI', hasApiKey: false, models: ['gpt-x'] },
];

function setup(
  onSend = vi.fn(async () => null as string | null),
  getState = vi.fn(async () => ({ sessionId: 's1', draft: '' })),
  extra: Partial<ComponentProps<typeof RichComposer>> = {},
  clientOverrides: Record<string, unknown> = {},
) {
  const client = {
    getState,
    setSessionDraft: vi.fn(async () => undefined),
    listFiles: vi.fn(async () => ({ entries: [] })),
    searchFiles: vi.fn(async () => []),
    setSessionMode: vi.fn(async () => undefined),
    getNodeLlm: vi.fn(async () => ({ providers: PROVIDERS })),
    getConfig: vi.fn(async () => ({ models: ['proj-m'], model: 'proj-m', hasApiKey: true })),
    setSessionLlm: vi.fn(async () => undefined),
    ...clientOverrides,
  } as unknown as NodeClient;
  const onInterrupt = vi.fn();
  const element = (c: NodeClient) => (
    <RichComposer
      client={c}
      projectId="p"
      sessionId="s1"
      status="idle"
      seed={null}
      contextUsage={null}
      height={null}
      onSend={onSend}
      onInterrupt={onInterrupt}
      onResume={vi.fn()}
      nodeId="n1"
      {...extra}
    />
  );
  const { rerender } = render(element(client));
  const input = screen.getByRole('textbox');
  const type = (text: string) => {
    input.textContent = text;
    fireEvent.input(input);
  };
  return { client, input, type, onSend, onInterrupt, rerenderWith: (c: NodeClient) => rerender(element(c)) };
}

describe('rich input content', () => {
  it('serialises text, a folder chip and its blank', () => {
    const root = document.createElement('div');
    renderValue(root, 'see 目录:src ', '×');
    expect(root.querySelector('.cq-ref-chip')?.getAttribute('title')).toBe('src');
    expect(fieldValue(root)).toBe('see 目录:src ');
    renderValue(root, 'a\n\u00a0b 文件:<img src=x onerror=alert(1)>', '×');
    expect(root.querySelector('img')).toBeNull();
    expect(fieldValue(root)).toBe('a\n b 文件:<img src=x onerror=alert(1)>'.split(' onerror')[0] + ' onerror=alert(1)>');
  });
});

describe('composer', () => {
  it('sends the trimmed text with Enter and saves the empty draft', async () => {
    const { type, input, onSend, client } = setup();
    type('  hello  ');
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Enter' });
    });
    expect(onSend).toHaveBeenCalledWith('hello', [], { mode: 'auto' });
    expect(client.setSessionDraft).toHaveBeenCalledWith('p', 's1', '');
  });

  it('runs /stop as the interrupt, and names unknown commands', async () => {
    const { type, input, onSend, onInterrupt } = setup();
    type('/stop');
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Enter' });
    });
    expect(onInterrupt).toHaveBeenCalledTimes(1);
    type('/foo');
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Enter' });
    });
    expect(screen.getByRole('alert').textContent).toBe('未知命令：/foo（输入 /help 查看）');
    expect(onSend).not.toHaveBeenCalled();
  });

  it('shows /model and /models for /mo and completes /rename with Tab', async () => {
    const { type, input } = setup();
    type('/mo');
    expect(Array.from(document.querySelectorAll('.cq-slash-palette [role=option]')).map((o) => o.querySelector('b')?.textContent)).toEqual(['/model', '/models']);
    type('/ren');
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Tab' });
    });
    expect(fieldValue(input)).toBe('/rename ');
  });

  it('leaves Enter to the input method during a composition', async () => {
    const { type, input, onSend } = setup();
    type('ni');
    fireEvent.compositionStart(input);
    fireEvent.keyDown(input, { key: 'Enter' });
    fireEvent.compositionEnd(input);
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onSend).not.toHaveBeenCalled();
  });

  it('shows the chat\'s saved draft, unless the user typed before it came', async () => {
    const { input } = setup(undefined, vi.fn(async () => ({ sessionId: 's1', draft: '上次 文件:a.md ' })));
    await act(async () => undefined);
    expect(fieldValue(input)).toBe('上次 文件:a.md ');
    cleanup();

    let answer!: (state: { sessionId: string; draft: string }) => void;
    const late = setup(undefined, vi.fn(() => new Promise<{ sessionId: string; draft: string }>((resolve) => (answer = resolve))));
    await act(async () => undefined);
    late.type('新的');
    await act(async () => answer({ sessionId: 's1', draft: '旧草稿' }));
    expect(fieldValue(late.input)).toBe('新的');
  });

  it('keeps what was typed when the node\'s client changes under the same chat', async () => {
    const { client, input, type, rerenderWith } = setup();
    await act(async () => undefined);
    type('typed while the node reconnected');
    await act(async () => rerenderWith({ ...client } as NodeClient));
    expect(fieldValue(input)).toBe('typed while the node reconnected');
  });

  it('attaches files dropped on the composer into "uploads"', async () => {
    const { client } = setup();
    const writeFileBase64 = vi.fn(async () => undefined);
    Object.assign(client, { writeFileBase64 });
    const file = new File(['x'], 'Notes.txt', { type: 'text/plain' });
    const drop = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(drop, 'dataTransfer', { value: { files: [file], items: [], types: ['Files'], getData: () => '' } });
    await act(async () => {
      document.querySelector('.cq-rich-composer')!.dispatchEvent(drop);
    });
    await vi.waitFor(() => expect(writeFileBase64).toHaveBeenCalledWith('p', 'uploads/Notes.txt', 'eA=='));
    expect(drop.defaultPrevented).toBe(true);
  });

  describe('provider and model', () => {
    // The send button runs a command as typed (Enter would first complete it from the palette).
    const run = async (_input: HTMLElement, type: (t: string) => void, text: string) => {
      type(text);
      await act(async () => {
        fireEvent.click(document.querySelector('[data-action=send]')!);
      });
    };

    it('lists the providers in the selector and sends a chosen one to the chat, remembering it', async () => {
      localStorage.clear();
      const { client } = setup();
      await act(async () => undefined);
      const providerSelect = document.querySelector('.cq-provider-select') as HTMLSelectElement;
      expect(Array.from(providerSelect.options).map((o) => o.value)).toEqual(['', 'ds', 'oa', '__open_llm_settings__']);
      // Without a provider the project's own models are offered.
      expect(Array.from((document.querySelector('.cq-model-select') as HTMLSelectElement).options).map((o) => o.value)).toEqual(['proj-m']);
      await act(async () => {
        fireEvent.change(providerSelect, { target: { value: 'ds' } });
      });
      expect(client.setSessionLlm).toHaveBeenCalledWith('p', 's1', { providerId: 'ds' });
      expect(JSON.parse(localStorage.getItem('vyagent.composer.llm:n1:p')!)).toEqual({ providerId: 'ds', model: 'ds-chat' });
      const modelSelect = document.querySelector('.cq-model-select') as HTMLSelectElement;
      expect(modelSelect.value).toBe('ds-chat');
      await act(async () => {
        fireEvent.change(modelSelect, { target: { value: 'ds-coder' } });
      });
      expect(client.setSessionLlm).toHaveBeenLastCalledWith('p', 's1', { model: 'ds-coder' });
    });

    it('falls back to the first provider when the chat\'s provider left the node, and tells the chat', async () => {
      localStorage.clear();
      const onSessionChanged = vi.fn();
      const { client } = setup(undefined, undefined, { sessionProviderId: 'gone', sessionModel: 'old', onSessionChanged });
      await act(async () => undefined);
      expect(client.setSessionLlm).toHaveBeenCalledWith('p', 's1', { providerId: 'ds', model: 'ds-chat' });
      expect(onSessionChanged).toHaveBeenCalled();
      expect((document.querySelector('.cq-provider-select') as HTMLSelectElement).value).toBe('ds');
      expect(JSON.parse(localStorage.getItem('vyagent.composer.llm:n1:p')!)).toEqual({ providerId: 'ds', model: 'ds-chat' });
    });

    it('takes the node\'s default provider when the project has no key, ignoring the stored preference in a chat', async () => {
      localStorage.setItem('vyagent.composer.llm:n1:p', JSON.stringify({ providerId: 'ds' }));
      const { client } = setup(undefined, undefined, {}, {
        getConfig: vi.fn(async () => ({ models: [], hasApiKey: false })),
        getNodeLlm: vi.fn(async () => ({ providers: PROVIDERS, defaultProviderId: 'oa' })),
      });
      await act(async () => undefined);
      expect((document.querySelector('.cq-provider-select') as HTMLSelectElement).value).toBe('oa');
      expect(client.setSessionLlm).not.toHaveBeenCalled();
    });

    it('measures the context meter against the chosen model\'s window', async () => {
      localStorage.clear();
      setup(undefined, undefined, { contextUsage: { used: 48_000, estimated: true } }, {
        getConfig: vi.fn(async () => ({ models: ['proj-m'], model: 'proj-m', hasApiKey: true, modelMeta: [{ id: 'proj-m', contextWindow: 64_000 }] })),
      });
      await act(async () => undefined);
      const meter = document.querySelector('.cq-ctx-meter')!;
      expect(meter.className).toContain('cq-ctx-warn');
      expect(meter.textContent).toContain('75%');
      expect(meter.textContent).not.toContain('/~');
    });

    it('returns to the previous provider when the node refuses the change', async () => {
      const { client } = setup();
      (client.setSessionLlm as ReturnType<typeof vi.fn>).mockRejectedValueOnce(new Error('拒绝'));
      await act(async () => undefined);
      const providerSelect = document.querySelector('.cq-provider-select') as HTMLSelectElement;
      await act(async () => {
        fireEvent.change(providerSelect, { target: { value: 'oa' } });
      });
      expect(providerSelect.value).toBe('');
      expect(screen.getByRole('alert').textContent).toBe('拒绝');
    });

    it('runs /connect with and without a config, and /models and /model', async () => {
      const { client, input, type } = setup();
      await act(async () => undefined);
      await run(input, type, '/connect');
      const listing = document.querySelector('.cq-cmd-result pre')!.textContent!.split('\n');
      expect(listing[0]).toMatch(/^ds {2}DeepSeek {2}· ds-chat$/);
      expect(listing[1]).toMatch(/^oa {2}OpenAI {2}· — {2}\(.+\)$/);
      await run(input, type, '/llm openai gpt-x');
      expect(client.setSessionLlm).toHaveBeenCalledWith('p', 's1', { providerId: 'oa', model: 'gpt-x' });
      expect(document.querySelector('.cq-cmd-result pre')!.textContent).toBe('OpenAI · gpt-x');
      await run(input, type, '/connect nowhere');
      expect(screen.getByRole('alert').textContent).toMatch(/：nowhere$/);
      expect(fieldValue(input)).toBe('/connect nowhere');
      await run(input, type, '/connect deep');
      await run(input, type, '/models');
      expect(document.querySelector('.cq-cmd-result pre')!.textContent!.split('\n')).toEqual(['ds-chat', 'ds-coder', expect.stringMatching(/^ds-embed .+/)]);
      await run(input, type, '/model ds-coder');
      expect(client.setSessionLlm).toHaveBeenLastCalledWith('p', 's1', { model: 'ds-coder' });
    });
  });
});

describe('/rename without a name', () => {
  it('asks for the name in a dialog and renames the chat with it', async () => {
    const { client, type } = setup();
    const renameSession = vi.fn(async () => undefined);
    Object.assign(client, { renameSession });
    type('/rename');
    await act(async () => {
      fireEvent.click(document.querySelector('[data-action=send]')!);
    });
    const field = screen.getByRole('dialog').querySelector('textarea, input') as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: '  周报整理  ' } });
    await act(async () => {
      fireEvent.keyDown(field, { key: 'Enter', ctrlKey: true });
    });
    expect(renameSession).toHaveBeenCalledWith('p', 's1', '周报整理');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the bar follows the chat status', () => {
  const L = DEFAULT_CONSOLE_LABELS;
  // status → running word, stop button's hint (null: no stop button), continue button, input hint
  it.each([
    ['idle', false, null, false, L.sendPlaceholder],
    ['running', true, L.interrupt, false, L.steerPlaceholder],
    ['waiting_approval', false, L.stopTask, true, L.sendPlaceholder],
    ['waiting_question', false, L.stopTask, true, L.sendPlaceholder],
    ['interrupted', false, null, false, L.sendPlaceholder],
    ['error', false, null, false, L.sendPlaceholder],
    ['stopped', false, null, false, L.sendPlaceholder],
    ['completed', false, null, false, L.sendPlaceholder],
  ] as const)('%s', (status, runningWord, stopHint, canContinue, placeholder) => {
    setup(undefined, undefined, { status });
    expect(screen.queryByTestId('composer-running') !== null).toBe(runningWord);
    expect(document.querySelector('[data-action=interrupt]')?.getAttribute('title') ?? null).toBe(stopHint);
    expect(document.querySelector('[data-action=resume]') !== null).toBe(canContinue);
    expect(document.querySelector('.cq-rich-input')!.getAttribute('data-placeholder')).toBe(placeholder);
  });

  it('continue and stop call the chat view while the agent waits', () => {
    const onResume = vi.fn();
    const { onInterrupt } = setup(undefined, undefined, { status: 'waiting_question', onResume });
    fireEvent.click(document.querySelector('[data-action=resume]')!);
    fireEvent.click(document.querySelector('[data-action=interrupt]')!);
    expect([onResume.mock.calls.length, onInterrupt.mock.calls.length]).toEqual([1, 1]);
  });
});

describe('the mode selector', () => {
  const modeSelect = () => document.querySelector('.cq-mode-select') as HTMLSelectElement;

  it('shows the chat\'s own mode, follows the node, and sends the user\'s choice', async () => {
    const onSessionChanged = vi.fn();
    const { client } = setup(undefined, undefined, { sessionMode: 'plan', onSessionChanged });
    expect(modeSelect().value).toBe('plan');
    await act(async () => {
      fireEvent.change(modeSelect(), { target: { value: 'interactive' } });
    });
    expect(client.setSessionMode).toHaveBeenCalledWith('p', 's1', 'interactive');
    expect(onSessionChanged).toHaveBeenCalled();
    expect(modeSelect().value).toBe('interactive');
  });

  it.each([[undefined], [null], ['yolo']])('treats %s as "auto"', (sessionMode) => {
    setup(undefined, undefined, { sessionMode });
    expect(modeSelect().value).toBe('auto');
  });
});
