import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_CONSOLE_LABELS as L, LabelsProvider } from '../../ui/labels';
import { NodeApiError } from '../../lib/node';
import { ChatView } from './ChatView';
import type { ComposerProps } from './composerContract';
import { fakeChatClient } from './testing/fakeClient';
import { resetSessionLanguageForTests } from './useSessionLanguage';

// The chat view in jsdom against a scripted client: approvals, questions, the run status, sending and
// steering. Labels are the Chinese defaults.

let fake: ReturnType<typeof fakeChatClient>;

beforeEach(() => {
  localStorage.clear();
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => setTimeout(() => cb(0), 0));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => clearTimeout(id));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function mount(state: Parameters<typeof fakeChatClient>[0] = {}) {
  fake = fakeChatClient(state);
  const view = render(<ChatView client={fake.client} projectId="p1" sessionId="s1" />);
  await waitFor(() => expect(view.container.querySelector('.cq-loading-veil')).toBeNull());
  return view;
}

const approval = (id: string, toolName: string) => ({ id, status: 'pending', toolName, reason: '需要确认', arguments: { command: 'ls -la' } });
const question = (id: string, extra: Record<string, unknown> = {}) => ({ id, status: 'pending', kind: 'ask', question: '继续吗？', options: ['Yes', 'No'], allowText: true, ...extra });

describe('approvals', () => {
  it('shows the pending approval, sends one answer for a double click and keeps the card away', async () => {
    const view = await mount({ status: 'waiting_approval', approvals: [approval('ap_1234567890xyz', 'run_shell')] });
    const card = view.container.querySelector('.cq-approval') as HTMLElement;
    expect(within(card).getByText('#ap_1234567')).toBeTruthy();
    expect(within(card).getByText('ls -la')).toBeTruthy();
    expect([...card.querySelectorAll('[data-decision]')].map((b) => b.getAttribute('data-decision'))).toEqual(['once', 'deny', 'always_tool', 'always_command']);
    const once = within(card).getByText(L.decisionOnce);
    fireEvent.click(once);
    fireEvent.click(once);
    await waitFor(() => expect(view.container.querySelector('.cq-approval')).toBeNull());
    expect(fake.mock.answerApproval).toHaveBeenCalledTimes(1);
    expect(fake.mock.answerApproval).toHaveBeenCalledWith('p1', 's1', 'ap_1234567890xyz', 'once');
  });

  it('offers "always this command" for shell commands only', async () => {
    const view = await mount({ status: 'waiting_approval', approvals: [approval('a1', 'write_file')] });
    expect([...view.container.querySelectorAll('.cq-approval-more [data-decision]')].map((b) => b.getAttribute('data-decision'))).toEqual(['always_tool']);
  });

  it('an answer refused as already given refetches the state and keeps the card hidden', async () => {
    const view = await mount({ status: 'waiting_approval', approvals: [approval('a1', 'run_shell')] });
    fake.mock.answerApproval.mockRejectedValueOnce(new NodeApiError(409, 'already_answered', 'approval already answered'));
    const fetches = fake.mock.getState.mock.calls.length;
    fireEvent.click(screen.getByText(L.decisionDeny));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(L.actionFailed + ': approval already answered'));
    await waitFor(() => expect(fake.mock.getState.mock.calls.length).toBeGreaterThan(fetches));
    expect(view.container.querySelector('.cq-approval')).toBeNull();
  });

  it('an answer that failed otherwise brings the card back with the error', async () => {
    const view = await mount({ status: 'waiting_approval', approvals: [approval('a1', 'run_shell')] });
    fake.mock.answerApproval.mockRejectedValueOnce(new Error('boom'));
    fireEvent.click(screen.getByText(L.decisionOnce));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(L.actionFailed + ': boom'));
    expect(view.container.querySelector('.cq-approval')).not.toBeNull();
  });
});

describe('questions', () => {
  it('shows yes and no as approve and reject, and sends the option\'s own text', async () => {
    const view = await mount({ status: 'waiting_question', questions: [question('q1')] });
    const buttons = [...view.container.querySelectorAll('.cq-question-options button')].map((b) => b.textContent);
    expect(buttons).toEqual([L.questionApprove, L.questionReject]);
    fireEvent.click(screen.getByText(L.questionApprove));
    await waitFor(() => expect(fake.mock.answerQuestion).toHaveBeenCalledWith('p1', 's1', 'q1', 'Yes'));
    await waitFor(() => expect(view.container.querySelector('.cq-question')).toBeNull());
  });

  it('sends a typed answer with Enter, not an empty one; keeps the draft across a remount', async () => {
    const view = await mount({ status: 'waiting_question', questions: [question('q1', { options: [] })] });
    const field = screen.getByPlaceholderText(L.questionPlaceholder) as HTMLTextAreaElement;
    const submit = screen.getByText(L.questionSubmit) as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(fake.mock.answerQuestion).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: '  放到 out 目录  ' } });
    fireEvent.keyDown(field, { key: 'Enter', shiftKey: true });
    expect(fake.mock.answerQuestion).not.toHaveBeenCalled();
    expect(localStorage.getItem('vyagent.console.qdraft:q1')).toBe('  放到 out 目录  ');

    view.unmount();
    const again = render(<ChatView client={fake.client} projectId="p1" sessionId="s1" />);
    const restored = (await within(again.container).findByPlaceholderText(L.questionPlaceholder)) as HTMLTextAreaElement;
    expect(restored.value).toBe('  放到 out 目录  ');
    fireEvent.keyDown(restored, { key: 'Enter' });
    await waitFor(() => expect(fake.mock.answerQuestion).toHaveBeenCalledWith('p1', 's1', 'q1', '放到 out 目录'));
  });

  it('forgets a draft 10 s after its question went, at the next change of the list', async () => {
    const view = await mount({ status: 'waiting_question', questions: [question('q1', { options: [] })] });
    fireEvent.change(screen.getByPlaceholderText(L.questionPlaceholder), { target: { value: 'draft' } });
    const now = Date.now();
    const clock = vi.spyOn(Date, 'now');
    clock.mockReturnValue(now);
    act(() => fake.setState({ questions: [] }));
    await waitFor(() => expect(view.container.querySelector('.cq-question')).toBeNull());
    expect(localStorage.getItem('vyagent.console.qdraft:q1')).toBe('draft');
    clock.mockReturnValue(now + 10_500);
    act(() => fake.setState({ questions: [question('q2', { options: [] })] }));
    await waitFor(() => expect(view.container.querySelector('[data-question="q2"]')).not.toBeNull());
    expect(localStorage.getItem('vyagent.console.qdraft:q1')).toBeNull();
    clock.mockRestore();
  });
});

describe('run status and sending', () => {
  it('tells what the running turn does, and hides its detail until asked', async () => {
    const view = await mount({ status: 'running' });
    act(() => void fake.emit(['turn_start', { input: 'go' }], ['llm_request', { model: 'm1' }], ['tool_proposed', { reqId: 'r', name: 'run_shell', arguments: { command: 'ls' } }]));
    await waitFor(() => expect(view.container.querySelector('.cq-runbar-text')?.textContent).toBe('正在调用 run_shell'));
    expect(view.container.querySelector('[data-kind="tool"]')).toBeNull();
    expect(view.container.querySelector('[data-kind="user"]')).not.toBeNull();
    fireEvent.click(screen.getByText(L.runDetailShow));
    await waitFor(() => expect(view.container.querySelector('[data-kind="tool"]')).not.toBeNull());

    act(() => {
      fake.emit(['permission_required', { reqId: 'r', name: 'run_shell' }]);
      fake.setState({ status: 'waiting_approval', approvals: [approval('a1', 'run_shell')] });
    });
    await waitFor(() => expect(view.container.querySelector('.cq-runbar-text')?.textContent).toBe(L.runApproval));
    expect(view.container.querySelector('.cq-status-badge')?.textContent).toBe(L.homeWaitingApproval);

    act(() => {
      fake.emit(['tool_finished', { reqId: 'r', status: 'timeout' }], ['turn_end', { status: 'stopped' }]);
      fake.setState({ status: 'stopped', approvals: [] });
    });
    await waitFor(() => expect(view.container.querySelector('.cq-runbar')).toBeNull());
    await waitFor(() => expect(view.container.querySelector('[data-kind="turnEnd"]')).not.toBeNull());
    // Neither the timed-out tool nor the unknown ending reads as a success.
    expect(view.container.querySelector('[data-kind="tool"]')?.getAttribute('data-status')).toBe('error');
    expect(view.container.querySelector('[data-kind="tool"] .cq-tool-status')?.textContent).toBe(L.tlStatusError);
    expect(view.container.querySelector('[data-kind="turnEnd"] .cq-turnend-status')?.textContent).toBe('stopped');
  });

  it('keeps the running turn\'s rows a question showed until the turn ends', async () => {
    const view = await mount({ status: 'running' });
    act(() => void fake.emit(['turn_start', { input: 'go' }], ['tool_proposed', { reqId: 'r', name: 'run_shell', arguments: { command: 'ls' } }]));
    await waitFor(() => expect(view.container.querySelector('.cq-runbar')).not.toBeNull());
    expect(view.container.querySelector('[data-kind="tool"]')).toBeNull();
    act(() => {
      fake.emit(['ask_user_question', {}]);
      fake.setState({ status: 'waiting_question', questions: [question('q1')] });
    });
    await waitFor(() => expect(view.container.querySelector('[data-kind="tool"]')).not.toBeNull());
    fireEvent.click(screen.getByText(L.questionApprove));
    await waitFor(() => expect(fake.mock.answerQuestion).toHaveBeenCalled());
    act(() => {
      fake.setState({ status: 'running', questions: [] });
      fake.emit(['llm_request', { model: 'm1' }]);
    });
    await waitFor(() => expect(view.container.querySelector('.cq-question')).toBeNull());
    expect(view.container.querySelector('[data-kind="tool"]')).not.toBeNull();
    // The user may still fold them away, and the next turn starts folded again.
    fireEvent.click(screen.getByText(L.runDetailHide));
    await waitFor(() => expect(view.container.querySelector('[data-kind="tool"]')).toBeNull());
  });

  it('a turn ended after a question leaves the next turn folded', async () => {
    const view = await mount({ status: 'running' });
    act(() => {
      fake.emit(['turn_start', { input: 'go' }], ['tool_proposed', { reqId: 'r', name: 'run_shell', arguments: {} }], ['ask_user_question', {}]);
      fake.setState({ status: 'waiting_question', questions: [question('q1')] });
    });
    await waitFor(() => expect(view.container.querySelector('[data-kind="tool"]')).not.toBeNull());
    act(() => {
      fake.setState({ status: 'completed', questions: [] });
      fake.emit(['turn_end', { status: 'completed' }]);
    });
    await waitFor(() => expect(view.container.querySelector('.cq-runbar')).toBeNull());
    act(() => {
      fake.setState({ status: 'running' });
      fake.emit(['turn_start', { input: 'next' }], ['tool_proposed', { reqId: 'r2', name: 'read_file', arguments: {} }]);
    });
    await waitFor(() => expect(view.container.querySelectorAll('[data-kind="tool"]').length).toBe(1));
  });

  it('shows a message at once, then the node\'s row; sending again with the same text works the same', async () => {
    const view = await mount({ status: 'idle' });
    const input = view.container.querySelector('.cq-composer-input') as HTMLTextAreaElement;
    for (let round = 1; round <= 2; round++) {
      fireEvent.change(input, { target: { value: 'hi' } });
      fireEvent.keyDown(input, { key: 'Enter' });
      await waitFor(() => expect(view.container.querySelector('[data-kind="pending"]')).not.toBeNull());
      expect(fake.mock.submitTurn).toHaveBeenLastCalledWith('p1', 's1', 'hi', []);
      act(() => void fake.emit(['turn_start', { input: 'hi' }], ['turn_end', {}]));
      await waitFor(() => expect(view.container.querySelector('[data-kind="pending"]')).toBeNull());
      expect(view.container.querySelectorAll('[data-kind="user"]')).toHaveLength(round);
    }
  });

  it('queues a message sent while the agent works until the node takes it', async () => {
    const view = await mount({ status: 'running' });
    const input = view.container.querySelector('.cq-composer-input') as HTMLTextAreaElement;
    expect(input.placeholder).toBe(L.steerPlaceholder);
    fireEvent.change(input, { target: { value: 'also this' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(view.container.querySelector('.cq-steer-text')?.textContent).toBe('also this'));
    expect(view.container.querySelector('[data-kind="pending"]')).toBeNull();
    await waitFor(() => expect(fake.mock.getState.mock.calls.length).toBeGreaterThan(1));
    expect(view.container.querySelector('.cq-steer-text')?.textContent).toBe('also this');
    act(() => void fake.emit(['queue_steering', { text: 'also this' }]));
    await waitFor(() => expect(view.container.querySelector('.cq-steer-queue')).toBeNull());
    expect(view.container.querySelector('.cq-row-steer')?.textContent).toContain('also this');
  });

  it('gives a failed message back to the input and says why', async () => {
    const view = await mount({ status: 'idle' });
    fake.mock.submitTurn.mockRejectedValueOnce(new Error('Failed to fetch'));
    const input = view.container.querySelector('.cq-composer-input') as HTMLTextAreaElement;
    fireEvent.change(input, { target: { value: 'lost?' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(L.actionFailed + ': ' + L.connInterrupted));
    expect(screen.getByRole('alert').getAttribute('title')).toBe('Failed to fetch');
    expect(input.value).toBe('lost?');
    expect(view.container.querySelector('[data-kind="pending"]')).toBeNull();
  });

  // "/resume" and the continue button reach the view as the composer's onResume.
  it.each([
    ['never ran', { status: 'idle', messageCount: 0 }, false],
    ['was interrupted', { status: 'interrupted', messageCount: 2 }, true],
  ] as const)('resuming a chat that %s asks the node only when there is a turn to resume', async (_name, state, asks) => {
    let composer!: ComposerProps;
    const Spy = (p: ComposerProps) => {
      composer = p;
      return null;
    };
    fake = fakeChatClient(state);
    const view = render(<ChatView client={fake.client} projectId="p1" sessionId="s1" composer={Spy} />);
    await waitFor(() => expect(view.container.querySelector('.cq-loading-veil')).toBeNull());
    expect(composer.status).toBe(state.status);
    act(() => composer.onResume());
    if (asks) {
      await waitFor(() => expect(fake.mock.resume).toHaveBeenCalledWith('p1', 's1'));
    } else {
      await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(L.resumeNoTurn));
      expect(fake.mock.resume).not.toHaveBeenCalled();
    }
  });

  it('offers the retry of a failed turn and the balance of a balance error', async () => {
    const onShowBalance = vi.fn();
    fake = fakeChatClient({ status: 'error' });
    const view = render(<ChatView client={fake.client} projectId="p1" sessionId="s1" onShowBalance={onShowBalance} />);
    act(() => void fake.emit(['turn_start', { input: 'again' }], ['error', { error: '余额不足，需要约 3.5 元' }], ['turn_end', { status: 'error' }]));
    await waitFor(() => expect(screen.getByText(L.tlViewBalance)).toBeTruthy());
    fireEvent.click(screen.getByText(L.tlViewBalance));
    expect(onShowBalance).toHaveBeenCalledWith(3.5);
    fireEvent.click(screen.getByText(L.tlRetry));
    await waitFor(() => expect(fake.mock.submitTurn).toHaveBeenCalledWith('p1', 's1', 'again', []));
    expect(view.container.querySelector('[data-kind="pending"]')).not.toBeNull();
  });

  it('shows the model guide when no provider has a key', async () => {
    fake = fakeChatClient({ status: 'idle' });
    fake.mock.getNodeLlm.mockResolvedValue({ providers: [{ id: 'p', hasApiKey: false }] });
    render(<ChatView client={fake.client} projectId="p1" sessionId="s1" />);
    await waitFor(() => expect(screen.getByText(L.llmQuickTitle)).toBeTruthy());
    expect(screen.queryByText(L.startersTitle)).toBeNull();
  });
});

describe('composer slot', () => {
  it("gives the composer the chat's provider, model and node as the state tells", async () => {
    const seen: ComposerProps[] = [];
    const Spy = (p: ComposerProps) => {
      seen.push(p);
      return null;
    };
    fake = fakeChatClient({ providerId: 'prov-a', model: 'gpt-x' });
    const view = render(<ChatView client={fake.client} projectId="p1" sessionId="s1" composer={Spy} />);
    await waitFor(() => expect(view.container.querySelector('.cq-loading-veil')).toBeNull());
    expect(seen.at(-1)).toMatchObject({ sessionProviderId: 'prov-a', sessionModel: 'gpt-x', nodeId: 'n' });
  });

  it('takes its drop veil away when the composer keeps a drop on itself', async () => {
    // As the rich composer does: files dropped on it are its attachments, not the view's.
    const Keeping = () => <div data-testid="composer" onDrop={(e) => e.stopPropagation()} />;
    fake = fakeChatClient({});
    const view = render(<ChatView client={fake.client} projectId="p1" sessionId="s1" composer={Keeping} />);
    await waitFor(() => expect(view.container.querySelector('.cq-loading-veil')).toBeNull());
    const files = { dataTransfer: { types: ['Files'], files: [], items: [], dropEffect: 'none' } };
    fireEvent.dragOver(screen.getByTestId('chat-view'), files);
    expect(view.container.querySelector('.cq-drop-veil')).not.toBeNull();
    fireEvent.drop(screen.getByTestId('composer'), files);
    expect(view.container.querySelector('.cq-drop-veil')).toBeNull();
  });
});

describe('language and balance', () => {
  it('tells the chat the interface language when it changes, not before', async () => {
    resetSessionLanguageForTests();
    fake = fakeChatClient({ status: 'idle' });
    const view = render(
      <LabelsProvider labels={{ lang: 'zh' }}>
        <ChatView client={fake.client} projectId="p1" sessionId="s1" />
      </LabelsProvider>,
    );
    await waitFor(() => expect(view.container.querySelector('.cq-loading-veil')).toBeNull());
    expect(fake.mock.setSessionLang).not.toHaveBeenCalled();
    view.rerender(
      <LabelsProvider labels={{ lang: 'en' }}>
        <ChatView client={fake.client} projectId="p1" sessionId="s1" />
      </LabelsProvider>,
    );
    await waitFor(() => expect(fake.mock.setSessionLang).toHaveBeenCalledWith('p1', 's1', 'en'));
    // A chat first shown after the switch is told at once.
    view.rerender(
      <LabelsProvider labels={{ lang: 'en' }}>
        <ChatView client={fake.client} projectId="p1" sessionId="s2" />
      </LabelsProvider>,
    );
    await waitFor(() => expect(fake.mock.setSessionLang).toHaveBeenCalledWith('p1', 's2', 'en'));
    expect(fake.mock.setSessionLang).toHaveBeenCalledTimes(2);
  });

  it('opens the node\'s balance from a balance error when the frame shows none', async () => {
    fake = fakeChatClient({ status: 'error' });
    fake.mock.getLlmBalance.mockResolvedValue({ available: 1.25, reserved: 0, topupUrl: 'https://pay.example/topup', reason: '' });
    render(<ChatView client={fake.client} projectId="p1" sessionId="s1" />);
    act(() => void fake.emit(['turn_start', { input: 'again' }], ['error', { error: '余额不足，需要约 3.5 元' }], ['turn_end', { status: 'error' }]));
    fireEvent.click(await screen.findByText(L.tlViewBalance));
    const dialog = await screen.findByRole('dialog');
    await waitFor(() => expect(within(dialog).getByTestId('balance-available').textContent).toBe('¥1.25'));
    expect(dialog.textContent).toContain('¥3.50');
    expect(dialog.textContent).toContain('¥2.25');
    expect(within(dialog).getByText(L.llmBalanceTopup).getAttribute('href')).toBe('https://pay.example/topup?amount=3');
    fireEvent.click(within(dialog).getByText(L.llmBalanceRefresh));
    await waitFor(() => expect(fake.mock.getLlmBalance).toHaveBeenCalledTimes(2));
  });
});
