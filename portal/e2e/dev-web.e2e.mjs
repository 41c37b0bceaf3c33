// What a newcomer gets from the README's `make web`: the test starts scripts/web as the README says, reads
// the two accounts the README names, signs in as the user (the browser's sign-in page, no Hub field: the
// Hub serves the page), opens the workspace, the devices and a device's console (a stand-in node behind the
// Hub's gateway), the settings, then signs in as the administrator and opens the admin page. The test-only
// control routes are not served. Screenshots go to test-results/dev-web/. With --desktop, the node's keys reach
// only the browser that opened the printed address, the node's Hub relay reaches nothing else, and none of
// the servers answers a request made under another site's name.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test, within } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const shots = path.resolve(here, '../test-results/dev-web');
fs.mkdirSync(shots, { recursive: true });

/**
 * The accounts the README's "Run it" names (`email` on a line saying which it is), with the passwords the
 * terminal shows for them: they are made for each installation, so no README can print them.
 */
function readmeAccounts(output) {
  const readme = fs.readFileSync(path.join(repo, 'README.md'), 'utf8');
  const account = (role, shown) => {
    const line = readme.split('\n').find((l) => l.includes(role) && /`[^`\s]+@[^`\s]+`/.test(l));
    assert(line, `the README names the ${role} account`);
    const [, email] = /`([^`\s]+@[^`\s]+)`/.exec(line);
    const printed = new RegExp(`${shown}: ${email.replace(/[.]/g, '\\.')} / (\\S+)`).exec(output);
    assert(printed, `the terminal shows the password of ${email}:\n${output}`);
    return { email, password: printed[1] };
  };
  assert(/build\/standin-home\/hub\/accounts\.json/.test(readme), 'the README says where the passwords are kept');
  return { user: account('plain user', 'user'), admin: account('administrator', 'administrator') };
}

/**
 * Starts scripts/web on a free port with its data in a folder of its own; answers the app's address (its
 * origin) and the address as printed (with --desktop it carries the run's token).
 */
async function startWeb(home, args = []) {
  const env = { ...process.env, VYAGENT_STANDIN_HOME: home };
  for (const name of ['VYAGENT_HUB_URL', 'VYAGENT_NODE_URL', 'VYAGENT_NODE_KEY']) delete env[name];
  const child = spawn(path.join(repo, 'scripts/web'), ['--port', '0', ...args], { cwd: repo, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`scripts/web did not start:\n${output}`)), 120_000);
    const read = (chunk) => {
      output += chunk;
      const m = /(?:the web app|the local console\)) is at (http:\/\/\S+)/.exec(output);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    };
    child.stdout.on('data', read);
    child.stderr.on('data', read);
    child.on('exit', (code) => reject(new Error(`scripts/web ended (${code}):\n${output}`)));
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    address: new URL(address).origin,
    printed: address,
    output: () => output,
    // It ends once its servers and the device's node have (a node still starting is waited for, which on a
    // busy machine takes a while): killed early, it would leave the node writing into the folder removed next.
    async stop() {
      child.kill('SIGINT');
      try {
        await within(exited, 'scripts/web to end after Ctrl+C');
      } finally {
        if (child.exitCode === null && child.signalCode === null) {
          child.kill('SIGKILL');
          await exited;
        }
      }
    },
  };
}

async function signIn(page, { email, password }) {
  await page.waitForSelector('[data-page="login"]');
  assertEqual(await page.$('input[name="hubUrl"]'), null, 'a browser has no Hub field: the Hub serves the page');
  await page.fill('input[name="email"]', email);
  await page.fill('input[name="password"]', password);
  await page.click('.login-submit');
}

test('make web: the README accounts reach the workspace, devices, a device console, settings and the admin page', async ({ browser }) => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-dev-web-'));
  const web = await startWeb(home);
  try {
    const accounts = readmeAccounts(web.output());
    // The repository's published passwords let nobody in.
    const published = await fetch(web.address + '/api/hub/auth/login', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: accounts.user.email, password: 'alice-pass' }),
    });
    assertEqual(published.status, 401, 'the test suite\'s password does not open the development Hub');
    assert(/stand-in Hub at http/.test(web.output()) && /VYAGENT_HUB_URL/.test(web.output()), `the terminal names the Hub:\n${web.output()}`);
    // Only the test suite's own Hub answers these.
    assertEqual((await fetch(web.address + '/__control/token', { method: 'POST', body: '{}' })).status, 404, 'no control routes');
    const captcha = await fetch(web.address + '/api/hub/auth/captcha', { headers: { Origin: 'http://elsewhere.example' } });
    assertEqual(captcha.headers.get('access-control-allow-origin'), null, 'no answers to other origins');

    const b = await browser({ viewport: { width: 1280, height: 820 } });
    const page = await b.newPage();
    await page.goto(web.address + '/');
    await signIn(page, accounts.user);
    await page.waitForSelector('[data-page="workspace"] .ws-summary');
    // A deep route opened (and reloaded) by its address.
    await page.goto(web.address + '/settings/profile');
    await page.waitForSelector('[data-page="settings"]');
    await page.reload();
    await page.waitForSelector('[data-page="settings"]');
    await page.screenshot({ path: path.join(shots, 'settings.png') });

    await page.goto(web.address + '/workspace');
    await page.waitForSelector('[data-page="workspace"] .ws-summary');
    await page.click('#ws-tab-nodes');
    await page.click('#ws-panel-nodes .ws-card:has-text("Alice 的台式机")');
    // The device's console reaches the stand-in node through the Hub's gateway: its seeded chat shows.
    await page.waitForSelector('[data-page="remoteNode"] [data-testid="node-console"]');
    await page.waitForSelector('[data-page="remoteNode"] >> text=示例对话');
    await page.screenshot({ path: path.join(shots, 'device.png') });

    assertEqual((await fetch(web.address + '/settings/favicon.png')).headers.get('content-type'), 'image/png', 'a file below a route');

    await page.click('.account-trigger');
    await page.click('[role="menuitem"] >> text=Sign out');
    await signIn(page, accounts.admin);
    await page.waitForSelector('[data-page="workspace"], [data-page="local"], .topbar');
    await page.goto(web.address + '/admin');
    await page.waitForSelector('[data-page="admin"]');
    await page.screenshot({ path: path.join(shots, 'admin.png') });
  } finally {
    await web.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

async function hubCall(address, method, route, { token, body } = {}) {
  const res = await fetch(address + '/api/hub' + route, {
    method,
    headers: { ...(token ? { Authorization: 'Bearer ' + token } : {}), ...(body ? { 'Content-Type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  return (await res.json()).data;
}

test('make web: every chat the Hub lists opens on its device; a change and the seeded dates outlive a restart', async ({ browser }) => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-dev-web-'));
  let web = await startWeb(home);
  try {
    const { user } = readmeAccounts(web.output());
    const b = await browser({ viewport: { width: 1280, height: 820 } });
    const page = await b.newPage();
    await page.goto(web.address + '/');
    await signIn(page, user);
    await page.waitForSelector('[data-page="workspace"] .ws-summary');
    await page.click('#ws-tab-tasks');
    await page.waitForSelector('.ws-task-row[data-session]');
    const chats = await page.$$eval('.ws-task-row[data-session]', (rows) => rows.map((r) => r.dataset.session));
    assert(chats.length >= 4, `the seeded chats are listed: ${chats}`);
    for (const chat of chats) {
      await page.goto(web.address + '/workspace');
      await page.click('#ws-tab-tasks');
      await page.click(`.ws-task-row[data-session="${chat}"]`);
      // The chat's own turn, read from the device's node through the Hub's gateway.
      await page.waitForSelector('[data-page="remoteNode"] >> text=/好的，已经处理完了。|运行出错：找不到训练数据。/');
      assertEqual(await page.$('text=no longer exist on this node'), null, `${chat} opens`);
    }
    await page.screenshot({ path: path.join(shots, 'seeded-chat.png') });

    const token = (await hubCall(web.address, 'POST', '/auth/login', { body: user })).token;
    await hubCall(web.address, 'PATCH', '/me', { token, body: { nickname: 'Alice 改过' } });
    const seededDates = (await hubCall(web.address, 'GET', '/notifications?limit=50', { token })).items?.map((n) => n.createdAt);
    assert(seededDates?.length > 0, 'the seed has notifications');

    await web.stop();
    web = await startWeb(home);
    assertEqual(readmeAccounts(web.output()).user.password, user.password, 'the same password after a restart');
    const again = (await hubCall(web.address, 'POST', '/auth/login', { body: user })).token;
    assertEqual((await hubCall(web.address, 'GET', '/me', { token: again })).nickname, 'Alice 改过', 'the change is kept');
    assertEqual((await hubCall(web.address, 'GET', '/notifications?limit=50', { token: again })).items.map((n) => n.createdAt), seededDates, 'the seeded dates stay');
  } finally {
    await web.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

/** Asks `url` naming `host` in the Host header, as a page of a site whose name was pointed at 127.0.0.1 would. */
function statusWithHost(url, host) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers: { Host: host } }, (res) => {
      res.resume();
      resolve(res.statusCode);
    }).on('error', reject);
  });
}

const relayPath = (nodeUrl, base, route) => `${nodeUrl}/hub-proxy/${Buffer.from(base).toString('base64url')}${route}`;

test("make web --desktop: the node's keys reach only the browser that opened the printed address; no server answers another site's name", async ({ browser }) => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-dev-web-'));
  const web = await startWeb(home, ['--desktop']);
  const foreign = http.createServer((req, res) => {
    // A page of another local server that tries to take the keys: as a script, and by reading the page.
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!doctype html><script src="${web.address}/__vy_globals.js"></script><script src="${web.address}/"></script>`);
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  const foreignOrigin = `http://127.0.0.1:${foreign.address().port}`;
  try {
    const nodeUrl = /stand-in node at (http:\/\/\S+)/.exec(web.output())?.[1];
    const hubUrl = /stand-in Hub at (http:\/\/[^;\s]+)/.exec(web.output())?.[1];
    assert(nodeUrl && hubUrl, `the terminal names the node and the Hub:\n${web.output()}`);
    assert(/^http:\/\/127\.0\.0\.1:\d+\/\?token=[\w-]{20,}$/.test(web.printed), `the printed address carries a token: ${web.printed}`);
    for (const url of [web.address + '/', hubUrl + '/api/hub/auth/captcha', nodeUrl + '/healthz']) {
      assertEqual(await statusWithHost(url, `rebound.example:${new URL(url).port}`), 421, `${url} under another site's name`);
    }

    // Another local user who asks for the page without the printed address gets a word on it, never the keys.
    for (const url of [web.address + '/', web.address + '/local', web.address + '/?token=guessed']) {
      const res = await fetch(url, { headers: { Accept: 'text/html' }, redirect: 'manual' });
      const text = await res.text();
      assertEqual(res.status, 403, url);
      assert(/printed/.test(text) && !/__VY_|[0-9a-f]{32}/.test(text), `${url} answers without a key: ${text}`);
    }
    // Nor does the node's Hub relay reach round: it passes nothing on to the page server, nor for another page.
    assertEqual((await fetch(relayPath(nodeUrl, web.address, '/'), { headers: { Accept: 'text/html' } })).status, 403, 'the page server through the relay');
    assertEqual((await fetch(relayPath(nodeUrl, hubUrl, '/api/hub/auth/captcha'), { headers: { Origin: foreignOrigin } })).status, 403, "another page's request");

    const b = await browser();
    const page = await b.newPage();
    await page.goto(web.printed);
    await page.waitForSelector('[data-page]');
    assertEqual(page.url(), web.address + '/', 'the token leaves the address bar');
    assert(/^[0-9a-f]{32,}$/.test(await page.evaluate(() => window.__VY_ADMIN_KEY__)), "the app's own page has the node's key");
    assertEqual(await page.evaluate(() => document.cookie), '', 'the page cannot read its cookie');
    // The app's Hub requests go through the node's relay, as in the program.
    const viaNode = await page.evaluate((url) => fetch(url).then((r) => r.status), relayPath(nodeUrl, hubUrl, '/api/hub/auth/captcha'));
    assertEqual(viaNode, 200, "the app's Hub request through the node");
    await page.reload();
    assert(/^[0-9a-f]{32,}$/.test(await page.evaluate(() => window.__VY_ADMIN_KEY__)), 'a reload keeps the page');

    // A page of another port in the same browser (whose cookie it may send) reads neither the page nor
    // anything through the relay.
    await page.goto(foreignOrigin + '/');
    const taken = await page.evaluate(
      async ([address, relayed]) => {
        const read = (url) =>
          fetch(url, { credentials: 'include' }).then(
            (r) => r.text(),
            () => null, // refused by the browser: not this page's to read
          );
        return { key: window.__VY_ADMIN_KEY__ ?? null, page: await read(address + '/'), relayed: await read(relayed) };
      },
      [web.address, relayPath(nodeUrl, web.address, '/')],
    );
    assertEqual(taken, { key: null, page: null, relayed: null }, "another page gets no key");
  } finally {
    foreign.close();
    await web.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});
