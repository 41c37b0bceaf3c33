import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_CONSOLE_LABELS as L } from '../../ui/labels';

// The save is the platform's (the desktop's save dialog, or the browser's download): here it fails once.
const save = vi.hoisted(() => vi.fn());
vi.mock('../../lib/desktop/download', () => ({ saveTextFile: save }));

import { MarkdownEditor } from './MarkdownEditor';

afterEach(cleanup);

describe('MarkdownEditor HTML export', () => {
  it('says a failed export beside its button, and clears it when the next export succeeds', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    save.mockRejectedValueOnce(new Error('disk full')).mockResolvedValueOnce(undefined);
    render(<MarkdownEditor value={'# Notes\n'} onChange={() => {}} filename="notes.md" />);
    fireEvent.click(screen.getByTestId('md-export-html'));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(L.tlExportFailed));
    expect(save).toHaveBeenCalledWith('notes.html', expect.stringContaining('<h1'), 'text/html;charset=utf-8');
    fireEvent.click(screen.getByTestId('md-export-html'));
    await waitFor(() => expect(save).toHaveBeenCalledTimes(2));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
