// Task notification settings on /settings/notify against a stand-in Hub that serves the app and really
// delivers its test notifications: Alice switches notifications on, fills in a mailbox, adds a OneBot
// webhook pointing at a loopback HTTP receiver, and enters her own mail sender pointing at a loopback SMTP
// receiver; "save and send test" saves the sender, the settings and reads them back, then both receivers
// get the test. After a reload the record, the quiet hours and the recent alert are there, and the mail
// preview opens. Screenshots (light and dark, wide and narrow) go to test-results/notify-settings/.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startStandinHub } from '../../testing/standin-hub/index.js';
import { startSmtpReceiver } from '../../testing/standin-hub/smtp-receiver.js';
import { assert, assertEqual, test, screenshotThemes } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/notify-settings');
fs.mkdirSync(shots, { recursive: true });

const screenshots = (page, name) => screenshotThemes(page, shots, name, { height: 900, fullPage: true });

async function startWebhookReceiver() {
  const posts = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      posts.push({ method: req.method, path: req.url, type: req.headers['content-type'], body: JSON.parse(body) });
      res.writeHead(200, { 'Content-Type': 'application/json' }).end('{"status":"ok"}');
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { posts, url: `http://127.0.0.1:${server.address().port}/onebot/send_msg`, stop: () => new Promise((r) => server.close(r)) };
}

test('add a webhook and an own mail sender, save and send a test that both loopback receivers get', async ({ browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  const smtp = await startSmtpReceiver();
  const hook = await startWebhookReceiver();
  try {
    const token = hub.tokenFor('u_alice');
    const b = await browser({ viewport: { width: 1280, height: 900 } });
    const session = JSON.stringify({ baseUrl: hub.url, token, account: 'alice@vyagent.test' });
    await b.context.addInitScript((s) => {
      if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
    }, session);
    const page = await b.newPage();
    await page.goto(hub.url + '/settings/notify');
    const card = page.locator('.notify-card');
    await card.waitFor();
    const box = (type) => card.locator(`.notify-channel[data-type="${type}"]`);
    const notice = card.locator('[role="status"]');

    // Switching on with no channels adds an e-mail channel, which is incomplete until it has a mailbox;
    // without any sender the server cannot mail yet.
    assert(!(await card.locator('input[name="enabled"]').isChecked()), 'notifications start switched off');
    await card.locator('input[name="enabled"]').check();
    await box('email').locator('text=! Recipient email is required').waitFor();
    await box('email').locator('text=Not configured on the server').waitFor();
    await card.locator('text=Unsaved changes').waitFor();
    await box('email').locator('input[name="to"]').fill('alice@inbox.test');

    // A OneBot webhook needs a QQ number before it counts as complete.
    await card.locator('button[data-add="webhook"]').click();
    await box('webhook').locator('input[name="url"]').fill(hook.url);
    await box('webhook').locator('select[name="format"]').selectOption('onebot');
    await box('webhook').locator('text=! OneBot requires a QQ or group number').waitFor();
    await card.locator('button >> text=Save settings').click();
    await notice.locator('text=✗ This channel is incomplete').waitFor();
    assertEqual(hub.requests.filter((r) => r.method === 'PUT').length, 0, 'nothing was saved while a channel was incomplete');
    await box('webhook').locator('input[name="target"]').fill('10001');
    assertEqual(await card.locator('.notify-channel.is-invalid').count(), 0, 'both channels complete');

    // The account's own sender: the loopback receiver, plain SMTP (unticking SSL offers 587 first).
    await card.locator('input[name="smtpHost"]').fill('127.0.0.1');
    await card.locator('input[name="smtpSecure"]').uncheck();
    assertEqual(await card.locator('input[name="smtpPort"]').inputValue(), '587', 'the port follows SSL');
    await card.locator('input[name="smtpPort"]').fill(String(smtp.port));
    await card.locator('input[name="smtpUser"]').fill('alice@mail.test');
    await card.locator('input[name="smtpPass"]').fill('app-code');
    await card.locator('input[name="smtpFrom"]').fill('alerts@mail.test');
    await card.locator('input[name="quietHours"]').fill('23:00 - 08:00');
    await screenshots(page, 'filled');

    hub.requests.length = 0;
    await card.locator('button >> text=Save and send test').click();
    await notice.locator('text=✓ Test email sent to alice@inbox.test; please check the inbox (and spam folder)').waitFor();
    // The page's own background reads (the live channel, the notices) may land in between: only the card's calls count.
    const saving = hub.requests.filter((r) => r.path.startsWith('/api/hub/notify/'));
    assertEqual(
      saving.map((r) => r.method + ' ' + r.path),
      ['PUT /api/hub/notify/smtp', 'PUT /api/hub/notify/settings', 'GET /api/hub/notify/settings', 'POST /api/hub/notify/test'],
      'sender, settings, read-back, then the test',
    );
    assertEqual(JSON.parse(saving[0].body), { host: '127.0.0.1', port: smtp.port, secure: false, user: 'alice@mail.test', pass: 'app-code', from: 'alerts@mail.test' }, 'the sender body');
    const savedRecord = JSON.parse(saving[1].body);
    assertEqual(savedRecord.quietHours, { start: '23:00', end: '08:00' }, 'the quiet hours saved');
    assertEqual(savedRecord.channels.map((c) => [c.type, c.config]), [
      ['email', { to: 'alice@inbox.test', subjectPrefix: '[VYAgent]' }],
      ['webhook', { url: hook.url, format: 'onebot', target: '10001' }],
    ], 'the channels saved');
    assertEqual(
      await card.locator('.notify-result').allTextContents(),
      ['✓ Email · alice@inbox.test', '✓ Webhook · ' + hook.url],
      'the test results',
    );

    // What the receivers got.
    const [mail] = await smtp.waitFor(1);
    assertEqual([mail.from, mail.to, mail.auth, mail.subject], ['alerts@mail.test', ['alice@inbox.test'], { user: 'alice@mail.test', pass: 'app-code' }, '[VYAgent] 测试通知'], 'the mail');
    assert(mail.text.includes('测试通知'), 'the mail text: ' + mail.text);
    assertEqual(hook.posts.length, 1, 'one webhook post');
    assertEqual([hook.posts[0].method, hook.posts[0].path, hook.posts[0].body.message_type, hook.posts[0].body.user_id], ['POST', '/onebot/send_msg', 'private', 10001], 'the OneBot post');

    // After the save the sender is stored: mail counts as deliverable, the password field is empty again
    // and says a password is kept, and nothing is unsaved.
    assertEqual(await box('email').locator('text=Not configured on the server').count(), 0, 'mail deliverable after the read-back');
    assertEqual(await card.locator('input[name="smtpPass"]').inputValue(), '', 'the password field empties');
    assertEqual(await card.locator('input[name="smtpPass"]').getAttribute('placeholder'), 'Password saved; leave empty to keep it', 'the kept password');
    assertEqual(await card.locator('text=Unsaved changes').count(), 0, 'nothing unsaved');
    await screenshots(page, 'tested');

    // A reload reads it all back, with the test among the recent alerts; the preview opens.
    await page.reload();
    await card.waitFor();
    assert(await card.locator('input[name="enabled"]').isChecked(), 'still switched on');
    assertEqual(await card.locator('input[name="quietHours"]').inputValue(), '23:00-08:00', 'the quiet hours as the Hub keeps them');
    assertEqual(await card.locator('.notify-channel').count(), 2, 'both channels');
    assertEqual(await card.locator('input[name="smtpHost"]').inputValue(), '127.0.0.1', 'the sender host');
    assert((await card.locator('.notify-recent li').first().textContent()).startsWith('测试通知 · '), 'the recent alert');
    await card.locator('button >> text=Preview email').click();
    await card.locator('.notify-preview-subject >> text=[VYAgent] 任务需要你的处理').waitFor();
    await screenshots(page, 'preview');
  } finally {
    await hook.stop();
    await smtp.stop();
    await hub.stop();
  }
});
