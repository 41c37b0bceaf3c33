import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../i18n';
import { readUpdateSnooze } from '../../update/updateSnooze';
import { AboutUpdates } from './AboutUpdates';

const w = window as unknown as Record<string, unknown>;

function shell(answers: Record<string, unknown>) {
  const invoke = vi.fn(async (cmd: string) => {
    const v = answers[cmd];
    if (v instanceof Error) throw v.message;
    return v ?? null;
  });
  w.__VY_SHELL__ = { invoke, listen: vi.fn(async () => () => {}) };
  return invoke;
}

function mount() {
  render(
    <I18nProvider>
      <AboutUpdates />
    </I18nProvider>,
  );
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
});
afterEach(() => {
  cleanup();
  delete w.__VY_SHELL__;
});

describe('AboutUpdates', () => {
  it('a found release can be put off: snoozed, the preload dropped, and no claim of being up to date', async () => {
    const invoke = shell({ app_version: '0.3.25', check_for_update: { version: '0.3.26', notes: '' } });
    mount();
    await screen.findByText('Version v0.3.25');
    fireEvent.click(screen.getByText('Check for updates'));
    await screen.findByText('New version 0.3.26');
    expect(invoke).toHaveBeenCalledWith('download_update');
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(readUpdateSnooze()?.version).toBe('0.3.26');
    expect(invoke).toHaveBeenCalledWith('clear_pending_update');
    expect(screen.queryByText("You're on the latest version")).toBeNull();
    expect(screen.getByText('Check for updates')).toBeTruthy();
  });

  it('nothing newer says so; a failed check and a failed install say theirs', async () => {
    shell({ app_version: '0.3.25', check_for_update: null });
    mount();
    fireEvent.click(await screen.findByText('Check for updates'));
    await screen.findByText("You're on the latest version");
    cleanup();

    shell({ app_version: '0.3.25', check_for_update: new Error('offline') });
    mount();
    fireEvent.click(await screen.findByText('Check for updates'));
    expect((await screen.findByRole('alert')).textContent).toBe('Update check failed. Please try again later.');
    cleanup();

    shell({ app_version: '0.3.25', check_for_update: { version: '0.3.26', notes: '' }, install_update: new Error('签名错误') });
    mount();
    fireEvent.click(await screen.findByText('Check for updates'));
    fireEvent.click(await screen.findByRole('button', { name: 'Restart to update' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Update failed. Check your network and retry.');
    await act(async () => {});
    expect(localStorage.getItem('vyagent.update.installed')).toBeNull();
  });
});
