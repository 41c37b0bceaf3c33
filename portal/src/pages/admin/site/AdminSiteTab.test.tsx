import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18nProvider } from '../../../i18n';
import {
  adminCreateCommunityQr,
  adminDeleteCommunityQr,
  adminListCommunityQrs,
  adminUpdateCommunityQr,
} from '../../../lib/hub/adminApi';
import { saveHubSession, setHubToken } from '../../../lib/hub/session';
import { AdminSiteTab, type CommunityQr } from './AdminSiteTab';
import { qrFileProblem, SITE_QR_MAX_BYTES } from './qrImage';

vi.mock('../../../lib/hub/adminApi', () => ({
  adminListCommunityQrs: vi.fn(),
  adminCreateCommunityQr: vi.fn(),
  adminUpdateCommunityQr: vi.fn(),
  adminDeleteCommunityQr: vi.fn(),
}));
const listApi = vi.mocked(adminListCommunityQrs);
const createApi = vi.mocked(adminCreateCommunityQr);
const updateApi = vi.mocked(adminUpdateCommunityQr);
const deleteApi = vi.mocked(adminDeleteCommunityQr);

describe('qrFileProblem', () => {
  it.each([
    ['image/png', SITE_QR_MAX_BYTES, null],
    ['image/jpeg', 10, null],
    ['image/webp', 10, null],
    ['image/png', SITE_QR_MAX_BYTES + 1, 'admin.siteQrTooLarge'],
    ['image/gif', 10, 'admin.siteQrBadType'],
    ['image/gif', SITE_QR_MAX_BYTES + 1, 'admin.siteQrBadType'],
    ['', 10, 'admin.siteQrBadType'],
  ])('%s of %i bytes → %s', (type, size, problem) => {
    expect(qrFileProblem({ type, size })).toBe(problem);
  });
});

const qr = (id: string, over: Partial<CommunityQr> = {}): CommunityQr => ({
  id,
  name: 'Group ' + id,
  dataUrl: 'data:image/png;base64,AA==',
  online: true,
  updatedAt: '2026-01-02T03:04:05Z',
  ...over,
});
const png = (bytes = 4, type = 'image/png') => new File([new Uint8Array(bytes)], 'qr.png', { type });

const flush = () => act(async () => {});
const row = (id: string) => document.querySelector(`[data-qr="${id}"]`) as HTMLElement;
const nameInput = (id: string) => within(row(id)).getByRole('textbox') as HTMLInputElement;

async function mount() {
  render(
    <I18nProvider>
      <AdminSiteTab />
    </I18nProvider>,
  );
  await flush();
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('vyagent.portal.lang', 'en');
  saveHubSession('http://hub.test', 'tok');
  listApi.mockReset().mockResolvedValue({ items: [qr('a'), qr('b', { online: undefined }), qr('c', { online: false })] });
  createApi.mockReset();
  updateApi.mockReset();
  deleteApi.mockReset();
});
afterEach(() => {
  cleanup();
  setHubToken(null);
});

describe('AdminSiteTab', () => {
  it('counts a code without online as shown, fades a hidden one, and shows the empty notice for no codes', async () => {
    await mount();
    const box = (id: string) => within(row(id)).getByRole('checkbox') as HTMLInputElement;
    expect([box('a').checked, box('b').checked, box('c').checked]).toEqual([true, true, false]);
    expect(['a', 'b', 'c'].map((id) => row(id).classList.contains('is-offline'))).toEqual([false, false, true]);
    expect(within(row('c')).getByText('Hidden')).toBeTruthy();
    cleanup();
    listApi.mockResolvedValue({ items: [] });
    await mount();
    expect(screen.getByText(/No QR codes yet/)).toBeTruthy();
  });

  it('commits a changed name trimmed on leaving the field; an emptied or space-only change restores the old name without a request', async () => {
    updateApi.mockResolvedValue({ item: qr('a', { name: 'WeCom' }) });
    await mount();
    fireEvent.change(nameInput('a'), { target: { value: '' } });
    fireEvent.blur(nameInput('a'));
    expect(nameInput('a').value).toBe('Group a');
    fireEvent.change(nameInput('a'), { target: { value: '  Group a ' } });
    fireEvent.blur(nameInput('a'));
    expect(updateApi).not.toHaveBeenCalled();
    fireEvent.change(nameInput('a'), { target: { value: ' WeCom ' } });
    // Enter leaves the field, which commits.
    nameInput('a').focus();
    fireEvent.keyDown(nameInput('a'), { key: 'Enter' });
    await flush();
    expect(updateApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'a', { name: 'WeCom' });
    expect(screen.getByText('Saved. The site will pick it up within a few minutes')).toBeTruthy();
  });

  it('a failed change shows the error and sets the typed name back', async () => {
    updateApi.mockRejectedValue(new Error('名称太长'));
    await mount();
    fireEvent.change(nameInput('b'), { target: { value: 'New name' } });
    fireEvent.blur(nameInput('b'));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('名称太长');
    expect(nameInput('b').value).toBe('Group b');
  });

  it('switching a code sends only its online state and disables its box while the request runs', async () => {
    let answer!: (v: { item: CommunityQr }) => void;
    updateApi.mockReturnValue(new Promise((r) => (answer = r)));
    await mount();
    const box = within(row('a')).getByRole('checkbox') as HTMLInputElement;
    fireEvent.click(box);
    expect(updateApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'a', { online: false });
    expect(box.disabled).toBe(true);
    expect((within(row('b')).getByRole('checkbox') as HTMLInputElement).disabled).toBe(false);
    await act(async () => answer({ item: qr('a', { online: false }) }));
    expect(row('a').classList.contains('is-offline')).toBe(true);
    expect(box.disabled).toBe(false);
  });

  it('refuses a GIF and an oversized image before any request, and sends an accepted one as a data URL', async () => {
    updateApi.mockResolvedValue({ item: qr('a', { dataUrl: 'data:image/png;base64,AAAAAA==' }) });
    await mount();
    const file = row('a').querySelector('input[type=file]') as HTMLInputElement;
    expect(file.accept).toBe('image/png,image/jpeg,image/webp');
    fireEvent.change(file, { target: { files: [png(10, 'image/gif')] } });
    expect(screen.getByRole('alert').textContent).toBe('Only PNG / JPEG / WebP images are supported');
    fireEvent.change(file, { target: { files: [png(SITE_QR_MAX_BYTES + 1)] } });
    expect(screen.getByRole('alert').textContent).toBe('Image exceeds 1MB — compress it first');
    expect(updateApi).not.toHaveBeenCalled();
    fireEvent.change(file, { target: { files: [png(4)] } });
    await waitFor(() => expect(updateApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'a', { dataUrl: 'data:image/png;base64,AAAAAA==' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['a preset code carries the preset id', '+ 抖音', '', { id: 'douyin', name: '抖音', dataUrl: 'data:image/png;base64,AAAA', online: true }],
    ['a custom code is sent without an id', 'Add custom', ' My group ', { name: 'My group', dataUrl: 'data:image/png;base64,AAAA', online: true }],
  ])('%s, is created shown and appended to the list', async (_what, opener, typed, sent) => {
    createApi.mockResolvedValue({ item: qr('new1', { name: 'Added' }) });
    await mount();
    fireEvent.click(screen.getByRole('button', { name: opener }));
    const dialog = screen.getByRole('dialog');
    const confirm = within(dialog).getByRole('button', { name: 'Add' }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    if (typed) fireEvent.change(within(dialog).getByRole('textbox'), { target: { value: typed } });
    expect(within(dialog).getByText(/Choose an image first/)).toBeTruthy();
    fireEvent.change(dialog.querySelector('input[type=file]') as HTMLInputElement, { target: { files: [png(3)] } });
    await waitFor(() => expect(confirm.disabled).toBe(false));
    fireEvent.click(confirm);
    await flush();
    expect(createApi).toHaveBeenCalledWith('http://hub.test', 'tok', sent);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(row('new1')).toBeTruthy();
    expect(screen.getByText('Added — the site will pick it up within a few minutes')).toBeTruthy();
  });

  it('a failed add keeps the dialog open and shows the error in it', async () => {
    createApi.mockRejectedValue(new Error('图片格式不正确'));
    await mount();
    fireEvent.click(screen.getByRole('button', { name: '+ 知乎' }));
    const dialog = screen.getByRole('dialog');
    fireEvent.change(dialog.querySelector('input[type=file]') as HTMLInputElement, { target: { files: [png(3)] } });
    const confirm = within(dialog).getByRole('button', { name: 'Add' }) as HTMLButtonElement;
    await waitFor(() => expect(confirm.disabled).toBe(false));
    fireEvent.click(confirm);
    await flush();
    expect(within(screen.getByRole('dialog')).getByRole('alert').textContent).toBe('图片格式不正确');
  });

  it('deletes a code only after confirmation and drops it from the list', async () => {
    deleteApi.mockResolvedValue(null);
    await mount();
    fireEvent.click(within(row('b')).getByRole('button', { name: 'Delete' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Delete "Group b"?');
    expect(deleteApi).not.toHaveBeenCalled();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await flush();
    expect(deleteApi).toHaveBeenCalledWith('http://hub.test', 'tok', 'b');
    expect(row('b')).toBeNull();
    expect(screen.getByText('Deleted')).toBeTruthy();
  });
});
