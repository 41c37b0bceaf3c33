import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MediaPlayer } from './MediaPlayer';

afterEach(cleanup);

function failWith(el: Element, code: number) {
  Object.defineProperty(el, 'error', { configurable: true, value: { code } });
  fireEvent.error(el);
}

describe('MediaPlayer', () => {
  it.each([
    ['an unsupported codec', 4, '浏览器无法直接播放该格式，请下载后查看'],
    ['a network failure', 2, '音视频加载失败，请稍后重试或下载查看'],
  ])('.opus plays as audio; %s shows its notice and a download', (_n, code, text) => {
    const onDownload = vi.fn();
    render(<MediaPlayer src="blob:x" name="voice.opus" size={2048} onDownload={onDownload} />);
    const audio = document.querySelector('audio')!;
    expect(audio.getAttribute('preload')).toBe('metadata');
    expect(screen.getByText('2.0 KB')).toBeTruthy();
    failWith(audio, code);
    expect(screen.getByRole('alert').textContent).toContain(text);
    fireEvent.click(screen.getByRole('button', { name: /下载文件/ }));
    expect(onDownload).toHaveBeenCalledTimes(1);
  });

  it('pauses when its tab hides', () => {
    const pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {});
    const { rerender } = render(<MediaPlayer src="blob:x" name="clip.mp4" active />);
    expect(document.querySelector('video')).toBeTruthy();
    rerender(<MediaPlayer src="blob:x" name="clip.mp4" active={false} />);
    expect(pause).toHaveBeenCalled();
    pause.mockRestore();
  });
});
