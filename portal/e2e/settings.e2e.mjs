// The settings page against a stand-in Hub that serves the app: Alice changes her nickname; picks a photo
// with a transparent strip, drags it in the crop dialog and saves it (the Hub receives a 256 × 256 JPEG
// whose pixels show the dragged square on white); picks a JPEG whose file records a quarter turn and gets
// it upright; changes her password with an SMS code and keeps working with the new session; sees her plan,
// top-ups, node charges and orders; signs out and signs in with the new password. Screenshots (light and
// dark, wide and narrow) go to test-results/cloud-settings/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SEED_USERS, startStandinHub } from '../../testing/standin-hub/index.js';
import { assert, assertEqual, screenshotThemes, test, until } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
const shots = path.resolve(here, '../test-results/cloud-settings');
fs.mkdirSync(shots, { recursive: true });

const screenshots = (page, name, options) => screenshotThemes(page, shots, name, options);

/** Width and height from a JPEG's start-of-frame segment. */
function jpegSize(bytes) {
  assert(bytes[0] === 0xff && bytes[1] === 0xd8, 'a JPEG starts with SOI');
  let i = 2;
  while (i + 9 < bytes.length) {
    assert(bytes[i] === 0xff, 'a JPEG marker at ' + i);
    const marker = bytes[i + 1];
    const length = bytes.readUInt16BE(i + 2);
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { height: bytes.readUInt16BE(i + 5), width: bytes.readUInt16BE(i + 7) };
    }
    i += 2 + length;
  }
  throw new Error('no frame header in the JPEG');
}

/** The JPEG with an Exif segment saying "rotate 90° clockwise to show" (orientation 6) after its SOI. */
function withOrientation6(jpeg) {
  const tiff = Buffer.from([
    0x4d, 0x4d, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08, // big-endian header, first IFD at 8
    0x00, 0x01, // one entry
    0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, // Orientation, SHORT, 1, value 6
    0x00, 0x00, 0x00, 0x00, // no next IFD
  ]);
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const head = Buffer.from([0xff, 0xe1, 0, 0]);
  head.writeUInt16BE(payload.length + 2, 2);
  return Buffer.concat([jpeg.subarray(0, 2), head, payload, jpeg.subarray(2)]);
}

/** An image drawn by the browser: `paint` gets a 2D context; the answer is the encoded file's bytes. */
async function drawImage(page, width, height, type, paint) {
  const base64 = await page.evaluate(
    async ({ width, height, type, paint }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext('2d');
      for (const [color, x, y, w, h] of paint) {
        ctx.fillStyle = color;
        ctx.fillRect(x, y, w, h);
      }
      const url = canvas.toDataURL(type, 0.95);
      return url.slice(url.indexOf(',') + 1);
    },
    { width, height, type, paint },
  );
  return Buffer.from(base64, 'base64');
}

/** RGB of output pixels of a data URL, decoded by the browser. */
async function pixels(page, dataUrl, points) {
  return page.evaluate(
    async ({ dataUrl, points }) => {
      const img = new Image();
      img.src = dataUrl;
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(img, 0, 0);
      return points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3)));
    },
    { dataUrl, points },
  );
}

const near = (rgb, want, what) => assert(rgb.every((v, i) => Math.abs(v - want[i]) <= 40), `${what}: expected about ${want}, got ${rgb}`);
const RED = [255, 0, 0];
const BLUE = [0, 0, 255];
const WHITE = [255, 255, 255];

test('nickname, a cropped and an upright avatar, password change and sign-in with it, billing records', async ({ browser }) => {
  const hub = await startStandinHub({ staticDir: dist });
  try {
    const token = hub.tokenFor('u_alice');
    const alice = () => hub.store.users.find((u) => u.id === 'u_alice');
    const b = await browser({ viewport: { width: 1280, height: 900 } });
    const session = JSON.stringify({ baseUrl: hub.url, token, account: SEED_USERS.alice.email });
    // Only the first page load starts signed in: later loads keep whatever the page itself stored.
    await b.context.addInitScript((s) => {
      if (location.protocol.startsWith('http') && !localStorage.getItem('e2e.seeded')) {
        localStorage.setItem('e2e.seeded', '1');
        localStorage.setItem('vyagent.portal.account', s);
      }
    }, session);
    const page = await b.newPage();
    await page.goto(hub.url + '/settings');
    await page.waitForSelector('[data-page="settings"][data-tab="account"] .settings-avatar');
    assertEqual(await page.$$eval('.settings-tab', (ts) => ts.map((t) => t.textContent)), ['Account', 'Preferences', 'Password', 'Notifications', 'Subscription', 'Usage', 'Veyra LLM'], 'the seven tabs');
    assertEqual(await page.$$eval('.settings-kv .kv-val', (vs) => vs.map((v) => v.textContent)), [SEED_USERS.alice.email, SEED_USERS.alice.phone, 'u_alice', 'Pro'], 'the account rows');
    assertEqual(await page.textContent('.settings-avatar-letter'), 'A', 'the letter without an avatar');

    // Nickname: saved trimmed, and the Hub keeps it.
    assert(await page.isDisabled('.settings-form button[type="submit"]'), 'nothing to save yet');
    await page.fill('input[name="nickname"]', '  Alice Liddell ');
    await page.click('.settings-form button[type="submit"]');
    await page.waitForSelector('.msg-ok >> text=Nickname saved');
    assertEqual(alice().nickname, 'Alice Liddell', 'the Hub keeps the nickname');
    await screenshots(page, 'account');

    // A portrait photo: the top half red, the bottom half blue, a transparent strip down the left edge.
    const photo = await drawImage(page, 600, 900, 'image/png', [
      ['#f00', 100, 0, 500, 450],
      ['#00f', 100, 450, 500, 450],
    ]);
    await page.setInputFiles('input[data-avatar-input]', { name: 'me.png', mimeType: 'image/png', buffer: photo });
    await page.waitForSelector('.avatar-modal .avatar-stage-img');
    await screenshots(page, 'crop');
    // Drag the image up as far as it goes: the window then shows the image's lower part.
    const stage = await page.$('.avatar-stage');
    const box = await stage.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y - 400, { steps: 5 });
    await page.mouse.up();
    const shift = await page.$eval('.avatar-stage-img', (img) => img.style.transform);
    assert(/translate\(0px, -\d+(\.\d+)?px\)/.test(shift), 'the image moved up only: ' + shift);
    await page.click('.avatar-modal .btn-primary');
    await page.waitForSelector('.msg-ok >> text=Avatar updated');
    assert(!(await page.$('.avatar-modal')), 'the dialog closes after the save');

    const patches = () => hub.requests.filter((r) => r.method === 'PATCH' && r.path === '/api/hub/me').map((r) => JSON.parse(r.body));
    const sent = patches().at(-1).avatar;
    assert(sent.startsWith('data:image/jpeg;base64,'), 'a JPEG data URL');
    assertEqual(jpegSize(Buffer.from(sent.slice(sent.indexOf(',') + 1), 'base64')), { height: 256, width: 256 }, 'the avatar size');
    assertEqual(alice().avatar, sent, 'the Hub keeps the avatar');
    // Dragged to the bottom, the square covers image rows 300-900: red above row 450, blue below; the
    // transparent strip (the left 100 of 600 columns) comes out white.
    const [top, middle, strip] = await pixels(page, sent, [[150, 20], [150, 110], [15, 200]]);
    near(top, RED, 'the top of the dragged square');
    near(middle, BLUE, 'the middle of the dragged square');
    near(strip, WHITE, 'the transparent strip');
    assertEqual(await page.evaluate(() => localStorage.getItem('vyagent.portal.avatar')), sent, 'stored for the other windows');
    await page.waitForSelector('.account-trigger img.account-avatar');
    assertEqual(await page.getAttribute('.settings-avatar-preview img', 'src'), sent, 'the preview shows it');

    // A wide JPEG, left half red and right half blue, whose file says to turn it a quarter clockwise:
    // upright it is tall, red on top, so the saved square is red above and blue below.
    const turned = withOrientation6(await drawImage(page, 300, 150, 'image/jpeg', [
      ['#f00', 0, 0, 150, 150],
      ['#00f', 150, 0, 150, 150],
    ]));
    await page.setInputFiles('input[data-avatar-input]', { name: 'turned.jpg', mimeType: 'image/jpeg', buffer: turned });
    await page.waitForSelector('.avatar-modal .avatar-stage-img');
    const [w, h] = await page.$eval('.avatar-stage-img', (img) => [parseFloat(img.style.width), parseFloat(img.style.height)]);
    assert(h > w, `shown upright (${w} × ${h})`);
    // While the save is on its way (held here until released), a press on the backdrop does not close the dialog.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route('**/api/hub/me', async (route) => {
      if (route.request().method() === 'PATCH') await held;
      await route.continue();
    });
    await page.click('.avatar-modal .btn-primary');
    await page.waitForSelector('.avatar-modal .btn-primary >> text=Loading');
    assert(await page.evaluate(() => document.elementFromPoint(8, 400)?.classList.contains('avatar-backdrop')), 'the press lands on the backdrop');
    await page.mouse.click(8, 400);
    assert(await page.$('.avatar-modal'), 'still open while saving');
    release();
    await page.waitForSelector('.msg-ok >> text=Avatar updated');
    assert(!(await page.$('.avatar-modal')), 'closed once saved');
    await page.unroute('**/api/hub/me');
    const upright = patches().at(-1).avatar;
    const [upperRight, lowerLeft] = await pixels(page, upright, [[200, 32], [56, 224]]);
    near(upperRight, RED, 'upright: red on top');
    near(lowerLeft, BLUE, 'upright: blue below');

    // A file that is not an image is refused on the page.
    await page.setInputFiles('input[data-avatar-input]', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
    await page.waitForSelector('.msg-err >> text=Please choose an image file');
    assert(!(await page.$('.avatar-modal')), 'no crop dialog for a text file');
    // An image type whose bytes do not decode: the dialog says so and offers only cancel.
    await page.setInputFiles('input[data-avatar-input]', { name: 'broken.png', mimeType: 'image/png', buffer: Buffer.from('not a png at all') });
    await page.waitForSelector('.avatar-modal [role="alert"] >> text=This image cannot be read');
    assert(await page.isDisabled('.avatar-modal .btn-primary'), 'no save without an image');
    await page.click('.avatar-modal .btn-ghost');
    await page.waitForSelector('.avatar-modal', { state: 'detached' });

    // Preferences stay in this browser: the theme (or the system's), and the language at once.
    const hubWrites = () => hub.requests.filter((r) => r.method !== 'GET').length;
    const writesBefore = hubWrites();
    await page.click('.settings-tab[data-tab="preferences"]');
    await page.waitForFunction(() => location.pathname === '/settings/preferences');
    const chosenTheme = () => page.$eval('.settings-segbtn[aria-checked="true"]', (b) => b.dataset.themeChoice);
    const themeState = () => page.evaluate(() => [localStorage.getItem('vyagent.portal.theme'), document.documentElement.classList.contains('dark')]);
    assertEqual(await chosenTheme(), 'system', 'the system theme with nothing stored');
    await page.click('[data-theme-choice="dark"]');
    assertEqual(await themeState(), ['dark', true], 'dark stored and shown');
    await page.click('[data-theme-choice="system"]');
    assertEqual(await themeState(), [null, false], 'the stored theme removed; the (light) system theme shown');
    assertEqual(await chosenTheme(), 'system', 'system chosen');
    await page.click('.settings-lang .cq-select-trigger');
    await page.click('[role="option"] >> text=简体中文');
    await page.waitForSelector('.settings-tab.on >> text=偏好');
    assertEqual(await page.evaluate(() => localStorage.getItem('vyagent.portal.lang')), 'zh', 'the language stored');
    assertEqual(hubWrites(), writesBefore, 'nothing sent to the Hub');
    await screenshots(page, 'preferences-zh');
    await page.click('.settings-lang .cq-select-trigger');
    await page.click('[role="option"] >> text=English');
    await page.waitForSelector('.settings-tab.on >> text=Preferences');

    // Password: Alice has a phone, so an SMS code proves it.
    await page.click('.settings-tab[data-tab="password"]');
    await page.waitForFunction(() => location.pathname === '/settings/password');
    assertEqual(await page.textContent('.card-title'), 'Change password', 'the card for a set password');
    await page.click('.settings-code-send');
    const codeText = await (await page.waitForSelector('.msg-ok >> text=/debug/')).textContent();
    const code = /(\d{6})/.exec(codeText)?.[1];
    assert(code, 'the debug code');
    assert(/^Resend in (60|5\d)s$/.test(await page.textContent('.settings-code-send')), 'the resend wait');
    const sms = JSON.parse(hub.requests.find((r) => r.path === '/api/hub/auth/sms/send').body);
    assertEqual([sms.phone, sms.purpose, typeof sms.clientId], [SEED_USERS.alice.phone, 'reset', 'string'], 'the code request');
    await page.fill('input[name="code"]', code);
    await page.fill('input[name="newPassword"]', 'new-secret-9');
    await page.fill('input[name="confirmPassword"]', 'new-secret-9');
    await screenshots(page, 'password');
    await page.click('.settings-form button[type="submit"]');
    await page.waitForSelector('.msg-ok >> text=Password changed');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vyagent.portal.account')));
    assert(stored.token && stored.token !== token, 'a new token is kept');
    assertEqual([stored.baseUrl, stored.account], [hub.url, SEED_USERS.alice.email], 'with the same Hub and account');
    assert(!hub.store.tokens.has(token), 'the old session ended at the Hub');

    // Billing records, loaded with the new session.
    await page.click('.settings-tab[data-tab="subscription"]');
    await page.waitForSelector('.account-plan-name');
    assertEqual(await page.textContent('.account-plan-name'), 'Pro', 'the plan');
    assertEqual(await page.$$eval('.account-quota-label', (ls) => ls.map((l) => l.textContent)), ['Devices: 3 / 50', 'Groups: 2 / 50'], 'the quotas');
    await screenshots(page, 'subscription');
    await page.click('.settings-tab[data-tab="usage"]');
    await page.waitForSelector('.account-orders tbody tr');
    assertEqual(await page.$$eval('.account-stat-value', (vs) => vs.map((v) => v.textContent)), ['¥20.28', '¥50.00', '¥2.00', '¥27.72'], 'the summary: the balance is the top-up less the charges');
    assertEqual(await page.$$eval('.account-node-charges tbody tr td:nth-child(2)', (cs) => cs.map((c) => c.textContent)), ['2 / 1', '2 / 1'], 'the node charges');
    assertEqual(await page.$$eval('.account-topups tbody tr td', (cs) => cs.slice(1).map((c) => c.textContent)), ['¥50.00', '¥50.00', 'WeChat Pay', '—'], 'the top-up record');
    assertEqual(
      await page.$$eval('.account-orders tbody tr', (rs) => rs.map((r) => [...r.querySelectorAll('td')].slice(0, 5).map((c) => c.textContent))),
      [
        ['ord_paid', 'Top-up', '¥50.00', 'WeChat Pay', 'Paid'],
        ['ord_open', 'Top-up', '¥30.00', 'Alipay', 'Awaiting payment'],
      ],
      'the orders',
    );
    await page.waitForSelector('.usage-node[data-node="n_alice_desk"]');
    assertEqual(await page.$$eval('.usage-node', (rs) => rs.map((r) => r.getAttribute('data-node'))), ['n_alice_desk', 'n_alice_lab1'], 'devices by cost');
    const usage = hub.requests.filter((r) => r.path === '/api/hub/usage').at(-1);
    assert(/groupBy=day/.test(usage.query) && usage.authorization === 'Bearer ' + stored.token, 'the usage report with the new session');
    await page.click('.usage-segbtn >> text=30 days');
    await until('the 30-day report', () => {
      const q = new URLSearchParams(hub.requests.filter((r) => r.path === '/api/hub/usage').at(-1).query);
      return (Date.parse(q.get('to')) - Date.parse(q.get('from'))) / 86_400_000 === 29;
    });
    await screenshots(page, 'usage', { fullPage: true, height: 900 });
    await page.setViewportSize({ width: 980, height: 900 });
    await page.screenshot({ path: path.join(shots, 'usage-980-light.png'), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 900 });

    // Sign out from the account tab and back in with the new password.
    await page.click('.settings-tab[data-tab="account"]');
    await page.click('.settings-logout');
    await page.waitForSelector('[data-page="login"]');
    await page.fill('input[name="email"]', SEED_USERS.alice.email);
    await page.fill('input[name="password"]', 'new-secret-9');
    await page.click('.login-submit');
    await page.waitForFunction(() => location.pathname === '/workspace');
    const login = hub.requests.filter((r) => r.path === '/api/hub/auth/login').at(-1);
    assertEqual(JSON.parse(login.body).password, 'new-secret-9', 'signed in with the new password');

    // The old address of the API page opens its tab here.
    await page.goto(hub.url + '/api');
    await page.waitForFunction(() => location.pathname === '/settings/api');
    await page.waitForSelector('.settings-tab.on[data-tab="api"]');
    assertEqual(b.errors.map(String), [], 'no page errors');
  } finally {
    await hub.stop();
  }
});
