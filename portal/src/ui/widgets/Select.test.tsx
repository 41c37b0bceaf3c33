import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Select } from './Select';
import { filterOptions, moveHighlight } from './selectModel';

afterEach(cleanup);

const OPTIONS = [
  { value: 'a', label: 'Apple' },
  { value: 'b', label: 'Banana', disabled: true },
  { value: 'c', label: 'Cherry', keywords: 'cherry 樱桃' },
];

function Harness({ initial = 'c', onChange = () => {}, searchable = false }: { initial?: string; onChange?: (v: string) => void; searchable?: boolean }) {
  const [value, setValue] = useState<string | null>(initial);
  return (
    <Select
      value={value}
      options={OPTIONS}
      searchable={searchable}
      title="水果"
      onChange={(v) => {
        onChange(v);
        setValue(v);
      }}
    />
  );
}

const trigger = () => screen.getByRole('combobox', { name: '水果' });
const highlighted = () => document.querySelector('.cq-select-option.cq-highlight')?.textContent;

describe('selectModel', () => {
  it.each([
    ['ArrowDown', -1, 3, 0],
    ['ArrowUp', -1, 3, 0],
    ['ArrowDown', 0, 3, 1],
    ['ArrowDown', 2, 3, 2],
    ['ArrowUp', 0, 3, 0],
    ['ArrowUp', 2, 3, 1],
    ['ArrowDown', -1, 0, -1],
  ] as const)('%s from %d of %d → %d', (key, from, count, want) => {
    expect(moveHighlight(key, from, count)).toBe(want);
  });

  it.each([
    ['', ['a', 'b', 'c']],
    ['  AN ', ['b']],
    ['樱桃', ['c']],
    ['cherry', ['c']],
    ['Cher', ['c']],
    ['zzz', []],
  ])('search %j keeps %j', (query, want) => {
    expect(filterOptions(OPTIONS, query).map((o) => o.value)).toEqual(want);
  });

  it('falls back to the value when the label is not text', () => {
    expect(filterOptions([{ value: 'node-7', label: <b>x</b> }], 'NODE').map((o) => o.value)).toEqual(['node-7']);
  });
});

describe('Select', () => {
  it('shows the selected label, else the placeholder, else a dash', () => {
    const { rerender } = render(<Select value="a" options={OPTIONS} onChange={() => {}} placeholder="选择" />);
    expect(screen.getByRole('button').textContent).toBe('Apple');
    rerender(<Select value="zz" options={OPTIONS} onChange={() => {}} placeholder="选择" />);
    expect(screen.getByRole('button').textContent).toBe('选择');
    rerender(<Select value={null} options={OPTIONS} onChange={() => {}} />);
    expect(screen.getByRole('button').textContent).toBe('—');
  });

  it('opens from the keyboard on the current option, moves, skips picking a disabled one, picks with Enter', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    fireEvent.keyDown(trigger(), { key: 'ArrowDown' });
    expect(trigger().getAttribute('aria-expanded')).toBe('true');
    expect(highlighted()).toBe('Cherry');
    fireEvent.keyDown(trigger(), { key: 'ArrowUp' });
    expect(highlighted()).toBe('Banana');
    fireEvent.keyDown(trigger(), { key: 'Enter' });
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole('listbox')).toBeTruthy();
    fireEvent.keyDown(trigger(), { key: 'ArrowUp' });
    fireEvent.keyDown(trigger(), { key: 'ArrowUp' });
    expect(highlighted()).toBe('Apple');
    fireEvent.keyDown(trigger(), { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith('a');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(trigger().textContent).toBe('Apple');
    expect(document.activeElement).toBe(trigger());
  });

  it('closes on Escape and on a press outside, and not when disabled', () => {
    const { rerender } = render(
      <>
        <Harness />
        <p>outside</p>
      </>,
    );
    fireEvent.click(trigger());
    fireEvent.keyDown(trigger(), { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.click(trigger());
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(screen.queryByRole('listbox')).toBeNull();
    rerender(<Select value="a" options={OPTIONS} onChange={() => {}} disabled title="水果" />);
    fireEvent.keyDown(trigger(), { key: 'Enter' });
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('searches: the field takes focus, typing highlights the first match, a click picks', () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} searchable />);
    fireEvent.click(trigger());
    const search = screen.getByPlaceholderText('搜索…');
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: '樱' } });
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['Cherry']);
    expect(highlighted()).toBe('Cherry');
    fireEvent.change(search, { target: { value: 'nothing' } });
    expect(screen.getByRole('listbox').textContent).toBe('—');
    fireEvent.change(search, { target: { value: '' } });
    act(() => screen.getByText('Apple').click());
    expect(onChange).toHaveBeenCalledWith('a');
  });
});
