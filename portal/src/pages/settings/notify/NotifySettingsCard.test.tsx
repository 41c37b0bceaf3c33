import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { SEED_USERS, startStandinHub, type StandinHub } from '../../../../../testing/standin-hub/index.js';
import { startSmtpReceiver } from '../../../../../testing/standin-hub/smtp-receiver.js';
import { I18nProvider } from '../../../i18n';
import { saveHubSession } from '../../../lib/hub/session';
import { NotifySettingsCard } from './NotifySettingsCard';

// The card against the stand-in Hub over real HTTP: what it loads, what it refuses to send, the order of
// a save, the test with mail and a webhook really delivered to loopback receivers, and the preview. One
// answer the stand-in never gives (a failure without a reason) is swapped in through the client.

const swap = vi.hoisted(() => ({ test: null as null | (() => Promise<unknown>) }));
vi.mock('../../../lib/hub/notifyApi', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../../lib/hub/notifyApi')>();
  return {
    ...real,
    sendTestNotification: (base: string, token: string) => (swap.test ? swap.test() : real.sendTestNotification(base, token)),
  } as typeof real;
});

let hub: StandinHub;
let smtp: Awaited<ReturnType<typeof startSmtpReceiver>>;
let hooks: Server;
const hooked: unknown[] = [];

beforeAll(async () => {
  hub = await startStandinHub();
  smtp = await startSmtpReceiver();
  hooks = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      hooked.push(JSON.parse(body));
      res.writeHead(204).end();
    });
  });
  await new Promise<void>((r) => hooks.listen(0, '127.0.0.1', r));
});
afterAll(async () => {
  await hub.stop();
  await smtp.stop();
  await new Promise((r) => hooks.close(r));
});
beforeEach(() => {
  hub.reset();
  localStorage.clear();
  smtp.messages.length = 0;
  hooked.length = 0;
  swap.test = null;
});
afterEach(cleanup);

const hookUrl = () => `http://127.0.0.1:${(hooks.address() as AddressInfo).port}/hook`;
const api = (method: string, path: string) => hub.requests.filter((r) => r.method === method && r.path === '/api/hub' + path);

async function mount(user: keyof typeof SEED_USERS = 'alice') {
  saveHubSession(hub.url, hub.tokenFor(SEED_USERS[user].id));
  render(
    <I18nProvider>
      <NotifySettingsCard />
    </I18nProvider>,
  );
  await screen.findByText('Task notifications');
}

const notice = () => document.querySelector('[role="status"]')?.textContent ?? null;
const input = (name: string, within: ParentNode = document) => within.querySelector(`[name="${name}"]`) as HTMLInputElement;
const type = (el: Element, value: string) => fireEvent.change(el, { target: { value } });
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const lastChannel = () => [...document.querySelectorAll('.notify-channel')].at(-1) as HTMLElement;

describe('NotifySettingsCard', () => {
  it('shows the defaults of an account with nothing stored, and the recent alerts', async () => {
    await mount();
    expect(input('enabled').checked).toBe(false);
    expect(['approval', 'question', 'completed', 'error'].map((k) => input('ev-' + k).checked)).toEqual([true, true, true, true]);
    expect(screen.getByText('No channels yet — add one')).toBeTruthy();
    expect([input('cooldownSeconds').value, input('digestSeconds').value, input('quietHours').value]).toEqual(['300', '300', '']);
    expect(screen.getByText('No notifications sent yet')).toBeTruthy();
    expect(api('GET', '/notify/events').map((r) => r.query)).toEqual(['?limit=10']);
    expect(document.querySelector('.notify-unsaved')).toBeNull();
  });

  it('switching on adds one e-mail channel that is incomplete, and a save then sends nothing', async () => {
    await mount();
    fireEvent.click(input('enabled'));
    expect(document.querySelectorAll('.notify-channel.is-invalid')).toHaveLength(1);
    expect(screen.getByText('! Recipient email is required')).toBeTruthy();
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    click('Save settings');
    expect(notice()).toBe('✗ This channel is incomplete');
    expect(api('PUT', '/notify/settings')).toHaveLength(0);
  });

  it('a channel switched off loses its error and saves with the invalid value; changing the type keeps id and switch', async () => {
    await mount();
    click('+ SMS');
    const box = lastChannel();
    const id = box.dataset.channel;
    type(input('phone', box), '12912345678');
    expect(within(box).getByText('! Phone number format is invalid')).toBeTruthy();
    fireEvent.click(input('channelEnabled', box));
    expect(box.classList.contains('is-invalid')).toBe(false);
    fireEvent.change(input('type', box), { target: { value: 'webhook' } });
    fireEvent.change(input('type', box), { target: { value: 'sms' } });
    expect([lastChannel().dataset.channel, input('channelEnabled', lastChannel()).checked, input('phone', lastChannel()).value]).toEqual([id, false, '']);
    type(input('phone', lastChannel()), '12912345678');
    click('Save settings');
    await waitFor(() => expect(notice()).toMatch(/^✓ Saved \(\d{1,2}:\d{2}:\d{2}\)$/));
    expect(JSON.parse(api('PUT', '/notify/settings')[0]!.body!).channels).toEqual([{ id, type: 'sms', enabled: false, config: { phone: '12912345678' } }]);
    expect(document.querySelector('.notify-unsaved')).toBeNull();
  });

  it('saves the sender first, then the settings, then reads back; the password field empties and the record travels whole', async () => {
    await mount();
    const stored = hub.store.notifySettings as Map<string, unknown>;
    stored.set(SEED_USERS.alice.id, { enabled: false, events: { approval: true, question: false, completed: true, error: true }, channels: [], cooldownSeconds: 60, digestSeconds: 0, custom: { keep: 1 } });
    cleanup();
    await mount();
    expect(input('ev-question').checked).toBe(false);
    fireEvent.click(input('smtpSecure'));
    expect([input('smtpPort').value, input('smtpSecure').checked]).toEqual(['587', false]);
    fireEvent.click(input('smtpSecure'));
    expect(input('smtpPort').value).toBe('465');
    type(input('smtpHost'), ' smtp.mail.test ');
    type(input('smtpUser'), 'alice@mail.test');
    type(input('smtpPass'), 'app code');
    type(input('cooldownSeconds'), '');
    type(input('quietHours'), '23:00 - 08:00');
    hub.requests.length = 0;
    click('Save settings');
    await waitFor(() => expect(notice()).toMatch(/^✓ Saved/));
    expect(hub.requests.map((r) => r.method + ' ' + r.path)).toEqual(['PUT /api/hub/notify/smtp', 'PUT /api/hub/notify/settings', 'GET /api/hub/notify/settings']);
    expect(JSON.parse(hub.requests[0]!.body!)).toEqual({ host: 'smtp.mail.test', port: 465, secure: true, user: 'alice@mail.test', pass: 'app code' });
    expect(JSON.parse(hub.requests[1]!.body!)).toEqual({
      enabled: false, events: { approval: true, question: false, completed: true, error: true }, channels: [],
      cooldownSeconds: 0, digestSeconds: 0, custom: { keep: 1 }, quietHours: { start: '23:00', end: '08:00' },
    });
    expect(input('smtpPass').value).toBe('');
    expect(input('smtpPass').placeholder).toBe('Password saved; leave empty to keep it');
    expect(input('quietHours').value).toBe('23:00-08:00');
    expect(document.querySelector('.notify-unsaved')).toBeNull();

    // Clearing the sender needs no confirmation and puts the default form back.
    click('Clear sender');
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Clear sender' })).toBeNull());
    expect(input('smtpHost').value).toBe('smtp.qq.com');
    expect(api('DELETE', '/notify/smtp')).toHaveLength(1);
  });

  it('a sender that breaks a rule blocks the save; an empty host is neither checked nor saved', async () => {
    await mount();
    type(input('smtpHost'), 'smtp mail.test');
    expect(screen.getByText('! SMTP server must not contain spaces')).toBeTruthy();
    click('Save settings');
    expect(notice()).toBe('✗ SMTP server must not contain spaces');
    type(input('smtpHost'), '');
    type(input('smtpPort'), '0');
    click('Save settings');
    await waitFor(() => expect(notice()).toMatch(/^✓ Saved/));
    expect(api('PUT', '/notify/smtp')).toHaveLength(0);
  });

  it('save and test delivers a mail to the SMTP receiver and a webhook post, then lists the results', async () => {
    await mount();
    type(input('smtpHost'), smtp.host);
    fireEvent.click(input('smtpSecure'));
    type(input('smtpPort'), String(smtp.port));
    type(input('smtpFrom'), 'alerts@mail.test');
    fireEvent.click(input('enabled'));
    type(input('to', lastChannel()), 'alice@inbox.test');
    click('+ Webhook');
    type(input('url', lastChannel()), hookUrl());
    fireEvent.change(input('format', lastChannel()), { target: { value: 'feishu' } });
    click('+ WeChat MP');
    expect(within(lastChannel()).getByText('Not configured on the server')).toBeTruthy();
    type(input('openid', lastChannel()), 'o_alice');
    click('Save and send test');
    await waitFor(() => expect(document.querySelectorAll('.notify-result')).toHaveLength(3));
    expect(notice()).toBe('✗ 1 / 3 channels failed');
    expect([...document.querySelectorAll('.notify-result')].map((r) => r.textContent)).toEqual([
      '✓ Email · alice@inbox.test',
      '✓ Webhook · ' + hookUrl(),
      '✗ WeChat MP · o_alice — 服务端未配置该渠道',
    ]);
    const [mail] = await smtp.waitFor(1);
    expect([mail!.from, mail!.to, mail!.subject]).toEqual(['alerts@mail.test', ['alice@inbox.test'], '[VYAgent] 测试通知']);
    expect(hooked).toEqual([{ msg_type: 'text', content: { text: expect.stringContaining('测试通知') } }]);
  });

  it('a test that succeeds names the first mailbox; a failure without a reason gets the dictionary\'s text', async () => {
    await mount();
    fireEvent.click(input('enabled'));
    type(input('to', lastChannel()), 'alice@inbox.test');
    const id = lastChannel().dataset.channel!;
    swap.test = async () => ({ results: [{ channelId: id, type: 'email', ok: true }] });
    click('Save and send test');
    await waitFor(() => expect(notice()).toBe('✓ Test email sent to alice@inbox.test; please check the inbox (and spam folder)'));
    swap.test = async () => ({ results: [{ channelId: id, type: 'email', ok: false }] });
    click('Save and send test');
    await waitFor(() => expect(document.querySelector('.notify-result-err')?.textContent).toBe('✗ Email · alice@inbox.test — Operation failed'));
  });

  it('save and test with notifications off saves but sends no test', async () => {
    await mount();
    click('+ Webhook');
    type(input('url', lastChannel()), hookUrl());
    click('Save and send test');
    await waitFor(() => expect(notice()).toBe('! Enable task notifications first, otherwise no email will be sent'));
    expect(api('PUT', '/notify/settings')).toHaveLength(1);
    expect(api('POST', '/notify/test')).toHaveLength(0);
  });

  it('the add buttons stop at the Hub\'s channel limit', async () => {
    await mount();
    for (let i = 0; i < 5; i++) click('+ Email');
    for (const label of ['+ Email', '+ SMS', '+ WeChat MP', '+ Webhook']) {
      expect((screen.getByRole('button', { name: label }) as HTMLButtonElement).disabled).toBe(true);
    }
    fireEvent.click(within(lastChannel()).getByRole('button', { name: 'Delete' }));
    expect((screen.getByRole('button', { name: '+ Email' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('an account whose plan has no channels is told so on every save', async () => {
    await mount('bob');
    expect(screen.getAllByText('Your plan does not include notification channels. Please upgrade.')).toHaveLength(1);
    click('Save settings');
    expect(notice()).toBe('✗ Your plan does not include notification channels. Please upgrade.');
    expect(api('PUT', '/notify/settings')).toHaveLength(0);
    expect(input('smtpHost').disabled).toBe(true);
    expect(screen.getByText('Account-level sender is not enabled on this server')).toBeTruthy();
  });

  it('a failed settings read shows the error over the defaults; a Hub without sender routes locks the section', async () => {
    hub.failNext({ method: 'GET', path: '/api/hub/notify/settings', status: 400, code: 'bad_request', message: 'settings unreadable' });
    hub.failNext({ method: 'GET', path: '/api/hub/notify/smtp', status: 404, code: 'not_found', message: 'no such route' });
    await mount();
    expect(notice()).toBe('✗ settings unreadable');
    expect(input('enabled').checked).toBe(false);
    expect(screen.getByText('This server is too old to configure a sender mailbox here. Please upgrade the Hub and reload.')).toBeTruthy();
    expect(input('smtpHost').disabled).toBe(true);
  });

  it('the preview opens, closes without a request, and hides itself for good on a Hub without it', async () => {
    await mount();
    click('Preview email');
    await screen.findByText('[VYAgent] 任务需要你的处理');
    expect(document.querySelector('pre.notify-preview')?.textContent).toMatch(/设备/);
    expect(screen.queryByText(/No managed nodes yet/)).toBeNull();
    click('Hide preview');
    click('Preview email');
    expect(api('GET', '/notify/preview')).toHaveLength(1);
    cleanup();

    hub.configure({ notifyPreview: false });
    await mount();
    click('Preview email');
    await waitFor(() => expect(notice()).toBe('! This server is too old for email preview. Please upgrade the Hub and reload.'));
    expect(screen.queryByRole('button', { name: 'Preview email' })).toBeNull();
  });

  it('every control but the preview toggle is disabled while a save runs', async () => {
    await mount();
    click('+ Email');
    type(input('to', lastChannel()), 'alice@inbox.test');
    hub.setDelay(300);
    click('Save settings');
    const controls = [...document.querySelectorAll('.notify-card input, .notify-card select, .notify-card button')] as HTMLInputElement[];
    const enabled = controls.filter((c) => !c.disabled).map((c) => c.textContent);
    expect(enabled).toEqual(['Preview email']);
    expect(document.querySelector('.notify-unsaved')).toBeNull();
    await waitFor(() => expect(notice()).toMatch(/^✓ Saved/));
  });
});
