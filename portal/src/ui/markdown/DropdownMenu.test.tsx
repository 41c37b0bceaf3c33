import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { DropdownMenu } from './DropdownMenu';
import { nextMenuIndex } from './menuKeys';

afterEach(cleanup);

describe('nextMenuIndex', () => {
  const d = [false, true, false, false];
  it.each([
    ['ArrowDown', -1, 0],
    ['ArrowDown', 0, 2],
    ['ArrowDown', 3, 0],
    ['ArrowUp', 2, 0],
    ['ArrowUp', 0, 3],
    ['ArrowUp', -1, 3],
    ['Home', 3, 0],
    ['End', 0, 3],
  ] as const)('%s from %d → %d', (key, from, want) => expect(nextMenuIndex(key, from, d)).toBe(want));

  it('finds nothing when every item is disabled', () => {
    expect(nextMenuIndex('ArrowDown', -1, [true, true])).toBe(-1);
    expect(nextMenuIndex('Home', -1, [])).toBe(-1);
  });
});

describe('DropdownMenu', () => {
  const setup = () => {
    const calls: string[] = [];
    const items = [
      { label: '重命名', icon: 'edit', onClick: () => calls.push('rename') },
      { label: '导出', onClick: () => calls.push('export'), disabled: true },
      { label: '删除', icon: 'trash', danger: true, onClick: () => calls.push('delete') },
    ];
    render(
      <>
        <DropdownMenu items={items} title="更多" />
        <p>outside</p>
      </>,
    );
    return { calls, trigger: screen.getByRole('button', { name: '更多' }) };
  };
  const focused = () => document.activeElement?.textContent;

  it('opens on a click with focus on the first item; arrows skip disabled items and wrap', () => {
    const { trigger } = setup();
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(trigger);
    const menu = screen.getByRole('menu');
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect(focused()).toBe('重命名');
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(focused()).toBe('删除');
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(focused()).toBe('重命名');
    fireEvent.keyDown(menu, { key: 'ArrowUp' });
    expect(focused()).toBe('删除');
    fireEvent.keyDown(menu, { key: 'Home' });
    expect(focused()).toBe('重命名');
    fireEvent.keyDown(menu, { key: 'End' });
    expect(focused()).toBe('删除');
  });

  it('Escape closes and gives focus back to the trigger; the arrow keys open it', () => {
    const { trigger } = setup();
    trigger.focus();
    fireEvent.keyDown(trigger, { key: 'ArrowDown' });
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it('choosing an item closes the menu, then runs it; disabled items do nothing', () => {
    const { calls, trigger } = setup();
    fireEvent.click(trigger);
    const items = screen.getAllByRole('menuitem');
    expect(items.map((i) => i.className)).toEqual(['cq-dropdown-item', 'cq-dropdown-item', 'cq-dropdown-item cq-danger']);
    expect((items[1] as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(items[1]);
    expect(calls).toEqual([]);
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'ArrowDown' });
    fireEvent.click(document.activeElement!);
    expect(calls).toEqual(['delete']);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('a press outside closes it; a Tab moves on and closes it', () => {
    const { trigger } = setup();
    fireEvent.click(trigger);
    fireEvent.pointerDown(screen.getByText('outside'));
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(trigger);
    act(() => {
      fireEvent.keyDown(screen.getByRole('menu'), { key: 'Tab' });
    });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('shows a label beside a smaller icon', () => {
    render(<DropdownMenu items={[]} triggerLabel="操作" icon="list" align="left" />);
    const trigger = screen.getByRole('button', { name: '操作' });
    expect(trigger.querySelector('svg')!.getAttribute('width')).toBe('14');
    expect(trigger.textContent).toBe('操作');
  });
});
