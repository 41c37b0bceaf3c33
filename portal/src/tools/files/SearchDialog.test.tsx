import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NodeClient } from '../../lib/node';
import { renderZh } from '../../ui/widgets/testUtils';
import { SearchDialog } from './SearchDialog';

afterEach(cleanup);

describe('SearchDialog', () => {
  it('its mode tabs are one Tab stop: the arrows (wrapping), Home and End switch the mode as a click does and take the focus', async () => {
    const client = { searchFiles: vi.fn(async () => [{ path: 'src/notes.md', type: 'file' }]) } as unknown as NodeClient;
    renderZh(<SearchDialog client={client} projectId="p1" onOpenFile={() => {}} onRevealFolder={() => {}} onClose={() => {}} />);
    const input = document.querySelector<HTMLInputElement>('.ft-search-input')!;
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: 'notes' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await screen.findByText('src/notes.md', { exact: false });

    const mode = () => document.querySelector<HTMLElement>('.ft-search-mode[aria-selected="true"]')?.dataset.mode;
    const stops = () => screen.getAllByRole('tab').filter((t) => t.tabIndex === 0).map((t) => t.dataset.mode);
    const shown = () => ({ options: !!document.querySelector('.ft-search-options'), hits: document.querySelectorAll('.ft-name-hits tr').length });
    expect([mode(), stops(), shown()]).toEqual(['name', ['name'], { options: false, hits: 1 }]);

    screen.getAllByRole('tab')[0]!.focus();
    for (const [key, to, options] of [
      ['ArrowRight', 'content', true],
      ['ArrowRight', 'name', false],
      ['ArrowLeft', 'content', true],
      ['Home', 'name', false],
      ['End', 'content', true],
    ] as const) {
      fireEvent.keyDown(document.activeElement!, { key });
      // A new mode starts without the results of the other one.
      expect([mode(), (document.activeElement as HTMLElement).dataset.mode, stops(), shown()]).toEqual([to, to, [to], { options, hits: 0 }]);
      expect(screen.getByRole('tabpanel').getAttribute('aria-labelledby')).toBe(document.activeElement!.id);
    }
  });
});
