import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EntityIcon } from './EntityIcon';
import { PromptDialog } from './PromptDialog';
import { RelativeTime } from './RelativeTime';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('PromptDialog', () => {
  it('confirms the trimmed value, closing afterwards', async () => {
    const onConfirm = vi.fn().mockResolvedValue(undefined);
    const onClose = vi.fn();
    render(<PromptDialog title="重命名" defaultValue="old" onConfirm={onConfirm} onClose={onClose} />);
    const input = screen.getByRole('textbox') as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: '  new name ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledOnce());
    expect(onConfirm).toHaveBeenCalledWith('new name');
  });

  it('does nothing for a blank value and disables the confirm button', () => {
    const onConfirm = vi.fn();
    render(<PromptDialog title="t" label="名称" onConfirm={onConfirm} onClose={() => {}} />);
    const input = screen.getByLabelText('名称');
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onConfirm).not.toHaveBeenCalled();
    expect((screen.getByRole('button', { name: '保存' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('keeps the typed value and shows the message when confirming fails', async () => {
    const onClose = vi.fn();
    render(<PromptDialog title="t" onConfirm={() => Promise.reject(new Error('名称已存在'))} onClose={onClose} />);
    const input = screen.getByRole('textbox') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'dup' } });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    expect((screen.getByRole('button', { name: '保存' }) as HTMLButtonElement).disabled).toBe(true);
    const message = await screen.findByText('名称已存在');
    expect(message.className).toBe('cq-err-text');
    expect(input.value).toBe('dup');
    expect((screen.getByRole('button', { name: '保存' }) as HTMLButtonElement).disabled).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('multiline: Enter makes a new line, Ctrl+Enter confirms, an IME Enter never does', async () => {
    const onConfirm = vi.fn();
    render(<PromptDialog title="t" multiline onConfirm={onConfirm} onClose={() => {}} />);
    const area = screen.getByRole('textbox');
    expect(area.tagName).toBe('TEXTAREA');
    expect(area.className).toBe('cq-prompt-textarea');
    expect(area.getAttribute('rows')).toBe('3');
    fireEvent.change(area, { target: { value: 'x' } });
    fireEvent.keyDown(area, { key: 'Enter' });
    fireEvent.keyDown(area, { key: 'Enter', ctrlKey: true, isComposing: true });
    expect(onConfirm).not.toHaveBeenCalled();
    fireEvent.keyDown(area, { key: 'Enter', metaKey: true });
    await vi.waitFor(() => expect(onConfirm).toHaveBeenCalledWith('x'));
  });

  it('cancel closes without confirming', () => {
    const onConfirm = vi.fn();
    const onClose = vi.fn();
    render(<PromptDialog title="t" defaultValue="v" onConfirm={onConfirm} onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(onClose).toHaveBeenCalledOnce();
    expect(onConfirm).not.toHaveBeenCalled();
  });
});

describe('EntityIcon', () => {
  it.each([
    ['node', undefined, 'cq-entity-ico cq-entity-ico-node', 'true', null],
    ['project', '工作区', 'cq-entity-ico cq-entity-ico-project big', null, '工作区'],
  ])('%s', (kind, title, classes, hidden, name) => {
    const { container } = render(<EntityIcon kind={kind} title={title} className={title ? 'big' : undefined} />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('class')).toBe(classes);
    expect(svg.getAttribute('aria-hidden')).toBe(hidden);
    expect(svg.getAttribute('aria-label')).toBe(name);
    expect(svg.getAttribute('width')).toBe('13');
  });
});

describe('RelativeTime', () => {
  it('counts up while shown, and shows raw text that is no time', () => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.UTC(2024, 0, 1, 0, 0, 10));
    document.documentElement.lang = 'en';
    const { container, rerender } = render(<RelativeTime iso="2024-01-01T00:00:00Z" className="t" />);
    expect(container.textContent).toBe('10s ago');
    act(() => vi.advanceTimersByTime(1_000));
    expect(container.textContent).toBe('11s ago');
    for (let i = 0; i < 49; i++) act(() => vi.advanceTimersByTime(1_000));
    expect(container.textContent).toBe('1m ago');
    // From there on a tick every 10 s is enough.
    expect(vi.getTimerCount()).toBe(1);
    act(() => vi.advanceTimersByTime(9_999));
    expect(container.textContent).toBe('1m ago');
    // The full date comes with the tooltip.
    fireEvent.mouseEnter(container.querySelector('.cq-tip-wrap')!);
    act(() => vi.advanceTimersByTime(300));
    expect(screen.getByRole('tooltip').textContent).toContain('2024');
    rerender(<RelativeTime iso="yesterday" className="t" />);
    expect(container.innerHTML).toBe('<span class="t">yesterday</span>');
    rerender(<RelativeTime iso={null} />);
    expect(container.innerHTML).toBe('');
    document.documentElement.lang = '';
  });

  it('switches language with the page', async () => {
    const { container } = render(<RelativeTime iso={new Date(Date.now() - 5 * 60_000).toISOString()} />);
    document.documentElement.lang = 'en';
    await waitFor(() => expect(container.textContent).toBe('5m ago'));
    document.documentElement.lang = 'ja-JP';
    await waitFor(() => expect(container.textContent).toBe('5分前'));
    document.documentElement.lang = '';
  });
});
