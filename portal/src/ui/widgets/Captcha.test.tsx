import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Captcha, captchaImageSrc } from './Captcha';
import { renderZh } from './testUtils';

const getCaptcha = vi.hoisted(() => vi.fn());
vi.mock('../../lib/hub/accountApi', () => ({ getCaptcha }));

afterEach(() => {
  cleanup();
  getCaptcha.mockReset();
});

const HOSTILE = '<svg xmlns="http://www.w3.org/2000/svg" onload="window.__pwned=1"><script>window.__pwned=2</script><text>ab12</text></svg>';

describe('Captcha', () => {
  it('loads on mount, shows the picture as an image, never as markup, and passes the answer on', async () => {
    const answer = { captchaId: 'c1', svg: HOSTILE };
    getCaptcha.mockResolvedValue(answer);
    const onPick = vi.fn();
    const { container } = renderZh(<Captcha onPick={onPick} base="https://hub.example" />);
    expect(screen.getByText('加载中…')).toBeTruthy();
    expect(getCaptcha).toHaveBeenCalledWith('https://hub.example');
    await vi.waitFor(() => expect(onPick).toHaveBeenCalledWith(answer));
    const img = container.querySelector('.captcha-box img')!;
    expect(img.getAttribute('src')).toBe(captchaImageSrc(HOSTILE));
    expect(img.getAttribute('src')!.startsWith('data:image/svg+xml;charset=utf-8,%3Csvg')).toBe(true);
    expect(container.querySelector('script, svg[onload], text')).toBeNull();
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it('shows the failure text and tries again on a click; a stale answer is dropped', async () => {
    getCaptcha.mockRejectedValueOnce(new Error('down'));
    const onPick = vi.fn();
    renderZh(<Captcha onPick={onPick} />);
    await screen.findByText('加载失败，点击重试');

    let resolveFirst!: (v: unknown) => void;
    getCaptcha.mockReturnValueOnce(new Promise((r) => (resolveFirst = r)));
    getCaptcha.mockResolvedValueOnce({ captchaId: 'second', svg: '<svg/>' });
    const box = screen.getByRole('button', { name: '点击更换验证码' });
    fireEvent.click(box);
    fireEvent.click(box);
    await vi.waitFor(() => expect(onPick).toHaveBeenCalledWith({ captchaId: 'second', svg: '<svg/>' }));
    await act(async () => resolveFirst({ captchaId: 'first', svg: '<svg/>' }));
    expect(onPick).toHaveBeenCalledTimes(1);
  });
});
