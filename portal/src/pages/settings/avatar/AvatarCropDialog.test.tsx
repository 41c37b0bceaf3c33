import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../../i18n';
import { AvatarCropDialog } from './AvatarCropDialog';
import { decodeAvatarFile, renderAvatar } from './avatarImage';

// The crop dialog's states with the canvas work faked (the test environment has no decoder or drawing
// context): decoding, the stage geometry, zoom, saving, a failed save, and closing. Dragging and the real
// encoding are covered by the browser test.

vi.mock('./avatarImage', () => ({
  decodeAvatarFile: vi.fn(),
  bitmapToJpegDataUrl: vi.fn(() => 'data:image/jpeg;base64,SHOWN'),
  renderAvatar: vi.fn(() => 'data:image/jpeg;base64,OUT'),
}));
const decode = vi.mocked(decodeAvatarFile);
const render256 = vi.mocked(renderAvatar);

const bitmap = (width: number, height: number) => ({ width, height, close: vi.fn() }) as unknown as ImageBitmap;
const file = new File(['x'], 'me.png', { type: 'image/png' });
const flush = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

function mount(onSave: (url: string) => Promise<void> = async () => {}) {
  const onCancel = vi.fn();
  const save = vi.fn(onSave);
  const view = render(
    <I18nProvider>
      <AvatarCropDialog file={file} onCancel={onCancel} onSave={save} />
    </I18nProvider>,
  );
  return { ...view, onCancel, save };
}

const saveButton = () => document.querySelector('.avatar-modal .btn-primary') as HTMLButtonElement;
const stageImg = () => document.querySelector('.avatar-stage-img') as HTMLImageElement | null;
/** The stage image's width, height and offset, in pixels. */
function expectPlaced(want: number[]) {
  const img = stageImg()!;
  const got = [img.style.width, img.style.height, ...img.style.transform.replace(/^translate\(|\)$/g, '').split(',')].map((v) => parseFloat(v));
  got.forEach((v, i) => expect(v).toBeCloseTo(want[i], 6));
}
const backdrop = () => document.querySelector('.avatar-backdrop') as HTMLElement;

beforeEach(() => {
  decode.mockReset();
  render256.mockClear();
});
afterEach(cleanup);

describe('AvatarCropDialog', () => {
  it('an undecodable file shows why and leaves only cancel', async () => {
    decode.mockRejectedValue(new Error('bad'));
    const { onCancel } = mount();
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('This image cannot be read — try another one');
    expect(saveButton().disabled).toBe(true);
    expect(stageImg()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('a 600 × 900 portrait covers the 240 px stage at zoom 1 and grows with the slider', async () => {
    decode.mockResolvedValue(bitmap(600, 900));
    mount();
    await flush();
    expectPlaced([240, 360, 0, -60]);
    fireEvent.change(screen.getByRole('slider', { name: 'Zoom' }), { target: { value: '3' } });
    expectPlaced([720, 1080, -240, -420]);
  });

  it('while saving nothing closes it; a failed save says so and can be retried', async () => {
    decode.mockResolvedValue(bitmap(600, 900));
    let finish!: (ok: boolean) => void;
    const { onCancel, save } = mount(() => new Promise<void>((resolve, reject) => (finish = (ok) => (ok ? resolve() : reject(new Error('no'))))));
    await flush();
    fireEvent.click(saveButton());
    expect(save).toHaveBeenCalledWith('data:image/jpeg;base64,OUT');
    expect(render256.mock.calls[0][2]).toBe(240);
    expect(saveButton().textContent).toBe('Loading…');
    fireEvent.mouseDown(backdrop());
    fireEvent.keyDown(document, { key: 'Escape' });
    expect((screen.getByRole('button', { name: 'Close' }) as HTMLButtonElement).disabled).toBe(true);
    expect(onCancel).not.toHaveBeenCalled();
    await act(async () => finish(false));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('Could not save the avatar — please retry');
    expect(saveButton().disabled).toBe(false);
    fireEvent.mouseDown(backdrop());
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('a press inside the dialog does not cancel; a decode that ends after closing is released', async () => {
    let done!: (b: ImageBitmap) => void;
    decode.mockReturnValue(new Promise((resolve) => (done = resolve)));
    const { onCancel, unmount } = mount();
    fireEvent.mouseDown(document.querySelector('.avatar-stage')!);
    expect(onCancel).not.toHaveBeenCalled();
    unmount();
    const late = bitmap(10, 10);
    await act(async () => done(late));
    await flush();
    expect(late.close).toHaveBeenCalled();
  });
});
