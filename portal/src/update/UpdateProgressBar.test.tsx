import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { I18nProvider } from '../i18n';
import type { UpdateProgress } from '../lib/desktop';
import { formatKilobytes, UpdateProgressBar } from './UpdateProgressBar';

beforeEach(() => localStorage.setItem('vyagent.portal.lang', 'en'));
afterEach(cleanup);

const p = (phase: UpdateProgress['phase'], downloaded: number, total: number | null): UpdateProgress => ({ version: '0.3.26', phase, downloaded, total });

function shown(progress: UpdateProgress) {
  const { container } = render(
    <I18nProvider>
      <UpdateProgressBar progress={progress} />
    </I18nProvider>,
  );
  const track = container.querySelector('.update-progress-track');
  const fill = container.querySelector<HTMLElement>('.update-progress-fill');
  return {
    text: container.querySelector('.update-progress-meta')?.textContent ?? container.textContent,
    indeterminate: track?.classList.contains('is-indeterminate') ?? null,
    value: track?.getAttribute('aria-valuenow') ?? null,
    width: fill?.style.width ?? null,
  };
}

describe('UpdateProgressBar', () => {
  it.each([
    ['half of a known total', p('downloading', 1_024_000, 2_048_000), 'Downloading 1,000 KB / 2,000 KB50%', false, '50'],
    ['more than announced', p('downloading', 3_000_000, 2_048_000), 'Downloading 2,930 KB / 2,000 KB100%', false, '100'],
    ['an unknown total', p('downloading', 1_536_000, null), 'Downloading — 1,500 KB received', true, null],
    ['a zero total', p('downloading', 0, 0), 'Downloading — 0 KB received', true, null],
    ['downloaded', p('downloaded', 2_048_000, 2_048_000), 'Installer downloaded (2,000 KB)100%', false, '100'],
    ['downloaded, size unknown', p('downloaded', 512_000, null), 'Installer downloaded (500 KB)', true, null],
    ['installing', p('installing', 2_048_000, 2_048_000), 'Installing the update — the app restarts automatically…', true, '100'],
  ])('%s', (_, progress, text, indeterminate, value) => {
    const s = shown(progress);
    expect(s.text).toBe(text);
    expect(s.indeterminate).toBe(indeterminate);
    expect(s.value).toBe(value);
    expect(s.width).toBe(indeterminate ? '' : value + '%');
  });

  it('a failed download shows only the alert', () => {
    render(
      <I18nProvider>
        <UpdateProgressBar progress={p('failed', 0, null)} />
      </I18nProvider>,
    );
    expect(screen.getByRole('alert').textContent).toBe('Download interrupted. Click “Update now” to retry.');
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it.each([
    [0, '0 KB'],
    [511, '0 KB'],
    [512, '1 KB'],
    [1_536_000, '1,500 KB'],
    [5_000_000_000, '4,882,813 KB'],
  ])('formatKilobytes(%d) is %s', (bytes, text) => {
    expect(formatKilobytes(bytes)).toBe(text);
  });
});
