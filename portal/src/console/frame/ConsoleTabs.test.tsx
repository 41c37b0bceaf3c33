import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConsoleTabs, type StripTab } from './ConsoleTabs';

afterEach(cleanup);

const TABS: StripTab[] = ['a', 'b', 'c'].map((id) => ({ id, title: 'Tab ' + id, icon: 'file' }));

const MENU = { one: 'Close', right: 'Close right', others: 'Close others', all: 'Close all' };

function Host({ onClose, onMaximize = () => {} }: { onClose: (id: string) => void; onMaximize?: (id: string) => void }) {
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
      onCloseMany={(ids) => setTabs((t) => t.filter((x) => !ids.has(x.id)))}
      menuLabels={MENU}
      onMaximize={onMaximize}
      maximizeLabel="Maximize"
      label="Open tabs"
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

  it("opens a tab's menu by Shift+F10 with the focus in it: maximise and the close entries, Escape back to the tab", async () => {
    const onMaximize = vi.fn();
    render(<Host onClose={() => {}} onMaximize={onMaximize} />);
    expect(document.querySelector('[role="tablist"]')!.getAttribute('aria-label')).toBe('Open tabs');
    const menuItem = () => document.activeElement?.closest('.cq-tab-menu') && document.activeElement!.textContent;
    const key = (k: string, init: object = {}) => fireEvent.keyDown(document.activeElement!, { key: k, ...init });

    tab('a').focus();
    key('ArrowRight');
    await frame();
    key('F10', { shiftKey: true });
    expect(menuItem()).toBe('Maximize');
    key('ArrowUp');
    expect(menuItem()).toBe('Close all');
    key('Escape');
    await frame();
    expect(document.querySelector('.cq-tab-menu')).toBeNull();
    expect(document.activeElement).toBe(tab('b'));

    // The context-menu key too; Enter on the first entry maximises the focused tab.
    key('ContextMenu');
    key('Enter');
    expect(onMaximize).toHaveBeenCalledWith('b');
    expect(document.querySelector('.cq-tab-menu')).toBeNull();
    await frame();

    // Closing the others keeps the focus on the tab.
    key('ContextMenu');
    key('ArrowDown');
    key('ArrowDown');
    key('ArrowDown');
    expect(menuItem()).toBe('Close others');
    key(' ');
    await frame();
    expect(Array.from(document.querySelectorAll('.cq-tab')).map((t) => t.getAttribute('data-tab-id'))).toEqual(['b']);
    expect(document.activeElement).toBe(tab('b'));
  });
});
