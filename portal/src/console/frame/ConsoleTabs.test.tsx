import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConsoleTabs, type StripTab } from './ConsoleTabs';

afterEach(cleanup);

const TABS: StripTab[] = ['a', 'b', 'c'].map((id) => ({ id, title: 'Tab ' + id, icon: 'file' }));

function Host({ onClose }: { onClose: (id: string) => void }) {
  const [tabs, setTabs] = useState(TABS);
  const [active, setActive] = useState<string | null>('a');
  return (
    <ConsoleTabs
      tabs={tabs}
      activeId={active}
      closeLabel="Close"
      onSelect={setActive}
      onClose={(id) => {
        onClose(id);
        setTabs((t) => t.filter((x) => x.id !== id));
      }}
      onMaximize={() => {}}
      maximizeLabel="Maximize"
    />
  );
}

const tab = (id: string) => document.querySelector<HTMLElement>(`.cq-tab[data-tab-id="${id}"]`)!;
const frame = () => act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));

describe('the tab strip by keyboard', () => {
  it('is one Tab stop with nothing focusable inside a tab; arrows choose and focus, Delete closes', async () => {
    const onClose = vi.fn();
    render(<Host onClose={onClose} />);
    expect(TABS.map((t) => tab(t.id).tabIndex)).toEqual([0, -1, -1]);
    expect(document.querySelectorAll('.cq-tab button, .cq-tab [tabindex]')).toHaveLength(0);

    tab('a').focus();
    fireEvent.keyDown(tab('a'), { key: 'ArrowRight' });
    await frame();
    expect(tab('b').getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(tab('b'));
    fireEvent.keyDown(tab('b'), { key: 'End' });
    await frame();
    expect(document.activeElement).toBe(tab('c'));

    fireEvent.keyDown(tab('c'), { key: 'Delete' });
    await frame();
    expect(onClose).toHaveBeenCalledWith('c');
    // The focus goes to a neighbour, not to the page.
    expect(document.activeElement).toBe(tab('b'));
  });
});
