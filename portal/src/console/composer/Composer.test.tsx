import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import { RichComposer } from './Composer';
import { fieldValue, renderValue } from './richDom';

afterEach(cleanup);

function setup(onSend = vi.fn(async () => null as string | null), getState = vi.fn(async () => ({ sessionId: 's1', draft: '' }))) {
  const client = {
    getState,
    setSessionDraft: vi.fn(async () => undefined),
    listFiles: vi.fn(async () => ({ entries: [] })),
    searchFiles: vi.fn(async () => []),
    setSessionMode: vi.fn(async () => undefined),
  } as unknown as NodeClient;
  const onInterrupt = vi.fn();
  render(
    <RichComposer
      client={client}
      projectId="p"
      sessionId="s1"
      steering={false}
      busy={false}
      canResume={false}
      steerQueue={[]}
      seed={null}
      contextUsage={null}
      height={null}
      onSend={onSend}
      onUnsteer={vi.fn()}
      onInterrupt={onInterrupt}
      onResume={vi.fn()}
    />,
  );
  const input = screen.getByRole('textbox');
  const type = (text: string) => {
    input.textContent = text;
    fireEvent.input(input);
  };
  return { client, input, type, onSend, onInterrupt };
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
    expect(onSend).toHaveBeenCalledWith('hello', []);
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
});
