import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider, useErrorText, useI18n } from './I18nProvider';

// The Traditional Chinese chunk stands for a dictionary the page cannot fetch.
vi.mock('./zh-TW', () => {
  throw new Error('chunk failed to load');
});

function Probe() {
  const { lang, locale, t, setLang } = useI18n();
  const errorText = useErrorText();
  return (
    <div>
      <p data-testid="state">{`${lang} ${locale} ${t('bubble.more', { n: 3 })}`}</p>
      <p data-testid="error">{errorText(Object.assign(new Error('x'), { code: 'account_disabled' }))}</p>
      <button onClick={() => setLang('ja')}>ja</button>
    </div>
  );
}

const state = () => screen.getByTestId('state').textContent;

describe('I18nProvider', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    cleanup();
    localStorage.clear();
  });

  it('starts in the detected language and sets the page language and title', () => {
    localStorage.setItem('vyagent.portal.lang', 'zh');
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    expect(state()).toBe('zh zh-CN 还有 3 个…');
    expect(screen.getByTestId('error').textContent).toBe('该账号已被封禁，请联系管理员');
    expect(document.documentElement.lang).toBe('zh-CN');
    expect(document.title).toBe('VeyraAI助手用户中心');
  });

  it('switches language, stores the choice and re-renders once the dictionary is there', async () => {
    render(
      <I18nProvider titleKey="nav.settings">
        <Probe />
      </I18nProvider>,
    );
    expect(state()).toBe('en en-US 3 more…');
    act(() => screen.getByText('ja').click());
    expect(localStorage.getItem('vyagent.portal.lang')).toBe('ja');
    await waitFor(() => expect(state()).toBe('ja ja-JP ほか 3 件…'));
    expect(document.documentElement.lang).toBe('ja-JP');
    expect(document.title).toBe('設定');
  });

  it('follows a choice made in another window without writing it back', async () => {
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'vyagent.portal.lang', newValue: 'de' }));
      window.dispatchEvent(new StorageEvent('storage', { key: 'other', newValue: 'ko' }));
    });
    expect(state()).toBe('en en-US 3 more…');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'vyagent.portal.lang', newValue: 'ko' }));
    });
    await waitFor(() => expect(state()).toBe('ko ko-KR 3개 더…'));
    expect(localStorage.getItem('vyagent.portal.lang')).toBeNull();
  });

  it('waits for a first language that is not bundled', async () => {
    localStorage.setItem('vyagent.portal.lang', 'es');
    render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    await waitFor(() => expect(state()).toBe('es es-ES 3 más…'));
  });

  it('shows English when the first language cannot be fetched, and nothing before', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    localStorage.setItem('vyagent.portal.lang', 'zh-TW');
    const { container } = render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    expect(container.innerHTML).toBe('');
    await waitFor(() => expect(state()).toBe('en en-US 3 more…'));
    expect(warn).toHaveBeenCalledWith('dictionary "zh-TW" could not be loaded', expect.any(Error));
    warn.mockRestore();
  });

  it('refuses to work outside the provider', () => {
    // React reports the render error on the console before rethrowing it; keep the test output clean.
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {});
    const onError = (e: ErrorEvent) => e.preventDefault();
    window.addEventListener('error', onError);
    try {
      expect(() => render(<Probe />)).toThrow('useI18n 必须在 I18nProvider 内使用');
    } finally {
      window.removeEventListener('error', onError);
      quiet.mockRestore();
    }
  });
});
