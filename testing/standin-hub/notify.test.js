import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, beforeEach, describe, test } from 'node:test';
import { SEED_USERS, startStandinHub } from './index.js';
import { webhookPayload } from './notify-webhook.js';
import { sendMail } from './smtp-client.js';
import { startSmtpReceiver } from './smtp-receiver.js';

// Test notifications leave the stand-in Hub for real: mail over SMTP to a loopback receiver, webhooks to a
// loopback HTTP server; what cannot be delivered says why.

let hub;
let smtp;
let hooks;
const posted = [];
let hookStatus = 200;

before(async () => {
  hub = await startStandinHub();
  smtp = await startSmtpReceiver();
  hooks = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      posted.push({ path: req.url, body: JSON.parse(Buffer.concat(chunks).toString('utf8')) });
      res.writeHead(hookStatus).end();
    });
  });
  await new Promise((r) => hooks.listen(0, '127.0.0.1', r));
});
after(async () => {
  await hub.stop();
  await smtp.stop();
  await new Promise((r) => hooks.close(r));
});
beforeEach(() => {
  hub.reset();
  smtp.messages.length = 0;
  posted.length = 0;
  hookStatus = 200;
});

async function call(method, path, token, body) {
  const res = await fetch(hub.url + '/api/hub' + path, {
    method,
    headers: { Authorization: 'Bearer ' + token, ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, ...(await res.json()) };
}
const hookUrl = (p) => `http://127.0.0.1:${hooks.address().port}${p}`;
const settings = (channels) => ({ enabled: true, events: { approval: true, question: true, completed: true, error: true }, channels, cooldownSeconds: 300, digestSeconds: 300 });

describe('SMTP client', () => {
  test('logs in, sends one mail with a UTF-8 subject and a line starting with a dot, and the receiver reads it back', async () => {
    await sendMail(
      { host: smtp.host, port: smtp.port, secure: false, user: 'me@mail.test', pass: 'app-code' },
      { from: 'me@mail.test', to: 'you@mail.test', subject: '[VYAgent] 测试通知', text: 'line one\n.dot line\n中文' },
    );
    const [m] = await smtp.waitFor(1);
    assert.deepEqual([m.from, m.to, m.auth], ['me@mail.test', ['you@mail.test'], { user: 'me@mail.test', pass: 'app-code' }]);
    assert.equal(m.subject, '[VYAgent] 测试通知');
    assert.equal(m.text, 'line one\n.dot line\n中文');
  });

  test('refuses an address that could smuggle a header or a command, before connecting', async () => {
    for (const to of ['a@b.c\r\nBcc: x@y.z', '<a@b.c>', 'not-an-address']) {
      await assert.rejects(sendMail({ host: smtp.host, port: smtp.port }, { from: 'me@mail.test', to, subject: 's', text: 't' }), /邮箱地址不正确/);
    }
    assert.equal(smtp.messages.length, 0);
  });

  test('a server that is not there fails with the reason', async () => {
    const closed = await startSmtpReceiver();
    const port = closed.port;
    await closed.stop();
    await assert.rejects(sendMail({ host: '127.0.0.1', port }, { from: 'a@b.c', to: 'd@e.f', subject: 's', text: 't' }));
  });
});

describe('webhook payloads', () => {
  const message = { event: 'test', title: 'T', text: 'body', sentAt: '2026-12-14T00:00:00.000Z' };
  const cases = [
    [{ format: 'generic' }, { event: 'test', title: 'T', text: 'body', sentAt: '2026-12-14T00:00:00.000Z' }],
    [{}, { event: 'test', title: 'T', text: 'body', sentAt: '2026-12-14T00:00:00.000Z' }],
    [{ format: 'onebot', target: '10001' }, { message_type: 'private', user_id: 10001, message: 'T\nbody' }],
    [{ format: 'onebot', targetType: 'group', target: '20002' }, { message_type: 'group', group_id: 20002, message: 'T\nbody' }],
    [{ format: 'wecom' }, { msgtype: 'text', text: { content: 'T\nbody' } }],
    [{ format: 'dingtalk' }, { msgtype: 'text', text: { content: 'T\nbody' } }],
    [{ format: 'feishu' }, { msg_type: 'text', content: { text: 'T\nbody' } }],
  ];
  for (const [config, want] of cases) {
    test(`format ${config.format ?? '(none)'}${config.targetType ? ' ' + config.targetType : ''}`, () => assert.deepEqual(webhookPayload(config, message), want));
  }
});

describe('notification settings and the test route', () => {
  test('an account with nothing stored gets the defaults: off, all events, no channels, 300 and 300', async () => {
    const token = hub.tokenFor(SEED_USERS.alice.id);
    const { data } = await call('GET', '/notify/settings', token);
    assert.deepEqual(data.settings, { enabled: false, events: { approval: true, question: true, completed: true, error: true }, channels: [], cooldownSeconds: 300, digestSeconds: 300 });
    assert.deepEqual(data.available, { email: false, sms: false, wechat: false, webhook: true });
  });

  test('a test mails through the account\'s own sender, posts the webhook, skips a disabled channel and names what failed', async () => {
    const token = hub.tokenFor(SEED_USERS.alice.id);
    const saved = await call('PUT', '/notify/smtp', token, { host: smtp.host, port: smtp.port, secure: false, user: 'alice@mail.test', pass: 'code', from: 'alerts@mail.test' });
    assert.deepEqual(saved.data.smtp, { host: smtp.host, port: smtp.port, secure: false, user: 'alice@mail.test', from: 'alerts@mail.test', hasPass: true });
    await call('PUT', '/notify/settings', token, settings([
      { id: 'ch_mail0001', type: 'email', enabled: true, config: { to: 'alice@inbox.test', subjectPrefix: '[VYAgent]' } },
      { id: 'ch_hook0001', type: 'webhook', enabled: true, config: { url: hookUrl('/in'), format: 'wecom' } },
      { id: 'ch_sms00001', type: 'sms', enabled: true, config: { phone: '13900000001' } },
      { id: 'ch_off00001', type: 'webhook', enabled: false, config: { url: hookUrl('/off') } },
    ]));
    const { data } = await call('POST', '/notify/test', token);
    assert.deepEqual(data.results, [
      { channelId: 'ch_mail0001', type: 'email', ok: true },
      { channelId: 'ch_hook0001', type: 'webhook', ok: true },
      { channelId: 'ch_sms00001', type: 'sms', ok: false, error: '服务端未配置该渠道' },
    ]);
    const [m] = await smtp.waitFor(1);
    assert.deepEqual([m.from, m.to, m.auth.pass, m.subject], ['alerts@mail.test', ['alice@inbox.test'], 'code', '[VYAgent] 测试通知']);
    assert.deepEqual(posted.map((p) => p.path), ['/in']);
    assert.equal(posted[0].body.msgtype, 'text');
    assert.equal((await call('GET', '/notify/settings', token)).data.available.email, true);
    assert.equal((await call('GET', '/notify/events?limit=10', token)).data.items[0].title, '测试通知');
  });

  test('a mail without any sender and a webhook answering 500 fail with their reasons', async () => {
    const token = hub.tokenFor(SEED_USERS.alice.id);
    hookStatus = 500;
    await call('PUT', '/notify/settings', token, settings([
      { id: 'ch_mail0001', type: 'email', enabled: true, config: { to: 'alice@inbox.test' } },
      { id: 'ch_hook0001', type: 'webhook', enabled: true, config: { url: hookUrl('/down') } },
    ]));
    const { data } = await call('POST', '/notify/test', token);
    assert.deepEqual(data.results.map((r) => [r.ok, r.error]), [[false, '未配置发件邮箱'], [false, 'Webhook 返回 HTTP 500']]);
  });

  test('the Hub\'s default sender carries mail when the account has none of its own', async () => {
    const token = hub.tokenFor(SEED_USERS.alice.id);
    hub.configure({ defaultSmtp: { host: smtp.host, port: smtp.port, secure: false, from: 'hub@mail.test' } });
    assert.deepEqual((await call('GET', '/notify/smtp', token)).data, { smtp: null, serverConfigured: true, editable: true });
    await call('PUT', '/notify/settings', token, settings([{ id: 'ch_mail0001', type: 'email', enabled: true, config: { to: 'alice@inbox.test' } }]));
    assert.equal((await call('POST', '/notify/test', token)).data.results[0].ok, true);
    assert.equal((await smtp.waitFor(1))[0].from, 'hub@mail.test');
  });

  test('refuses malformed records, too many channels, and accounts whose plan has no channels', async () => {
    const alice = hub.tokenFor(SEED_USERS.alice.id);
    const ch = (i) => ({ id: 'ch_' + i, type: 'email', enabled: true, config: { to: 'a@b.c' } });
    assert.equal((await call('PUT', '/notify/settings', alice, settings([ch(1), ch(2), ch(3), ch(4), ch(5), ch(6)]))).status, 400);
    assert.equal((await call('PUT', '/notify/settings', alice, settings([{ id: 'x', type: 'pigeon', config: {} }]))).status, 400);
    assert.equal((await call('PUT', '/notify/settings', alice, { enabled: true })).status, 400);
    const bob = hub.tokenFor(SEED_USERS.bob.id);
    assert.equal((await call('PUT', '/notify/settings', bob, settings([]))).error.code, 'subscription_required');
  });
});
