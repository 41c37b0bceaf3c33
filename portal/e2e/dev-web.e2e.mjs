// What a newcomer gets from the README's `make web`: the test starts scripts/web as the README says, reads
// the two accounts the README names, signs in as the user (the browser's sign-in page, no Hub field: the
// Hub serves the page), opens the workspace, the devices and a device's console (a stand-in node behind the
// Hub's gateway), the settings, then signs in as the administrator and opens the admin page. The test-only
// control routes are not served. Screenshots go to test-results/dev-web/.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const shots = path.resolve(here, '../test-results/dev-web');
fs.mkdirSync(shots, { recursive: true });

/** The accounts the README's "Run it" names: `email` / `password` on a line saying which it is. */
function readmeAccounts() {
  const readme = fs.readFileSync(path.join(repo, 'README.md'), 'utf8');
  const account = (role) => {
    const line = readme.split('\n').find((l) => l.includes(role) && /`[^`\s]+@[^`\s]+` \/ `[^`]+`/.test(l));
    assert(line, `the README names the ${role} account`);
    const [, email, password] = /`([^`\s]+@[^`\s]+)` \/ `([^`]+)`/.exec(line);
    return { email, password };
  };
  return { user: account('plain user'), admin: account('administrator') };
}

/** Starts scripts/web on a free port with its data in a folder of its own; answers the app's address. */
async function startWeb(home) {
  const env = { ...process.env, VYAGENT_STANDIN_HOME: home };
  for (const name of ['VYAGENT_HUB_URL', 'VYAGENT_NODE_URL', 'VYAGENT_NODE_KEY']) delete env[name];
  const child = spawn(path.join(repo, 'scripts/web'), ['--port', '0'], { cwd: repo, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`scripts/web did not start:\n${output}`)), 60_000);
    const read = (chunk) => {
      output += chunk;
      const m = /the web app is at (http:\/\/\S+)/.exec(output);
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
    address: address.replace(/\/$/, ''),
    output: () => output,
    async stop() {
      child.kill('SIGINT');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
      await exited;
      clearTimeout(timer);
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
  const accounts = readmeAccounts();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-dev-web-'));
  const web = await startWeb(home);
  try {
    assert(/stand-in Hub at http/.test(web.output()) && /VYAGENT_HUB_URL/.test(web.output()), `the terminal names the Hub:\n${web.output()}`);
    // Only the test suite's own Hub answers these.
    assertEqual((await fetch(web.address + '/__control/token', { method: 'POST', body: '{}' })).status, 404, 'no control routes');
    const captcha = await fetch(web.address + '/api/hub/auth/captcha', { headers: { Origin: 'http://elsewhere.example' } });
    assertEqual(captcha.headers.get('access-control-allow-origin'), null, 'no answers to other origins');

    const b = await browser({ viewport: { width: 1280, height: 820 } });
    const page = await b.newPage();
    await page.goto(web.address + '/');
    await signIn(page, accounts.user);
    await page.waitForSelector('[data-page="workspace"] .ws-tiles');
    // A deep route opened (and reloaded) by its address.
    await page.goto(web.address + '/settings/profile');
    await page.waitForSelector('[data-page="settings"]');
    await page.reload();
    await page.waitForSelector('[data-page="settings"]');
    await page.screenshot({ path: path.join(shots, 'settings.png') });

    await page.goto(web.address + '/workspace');
    await page.waitForSelector('[data-page="workspace"] .ws-tiles');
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
}, { timeoutMs: 240_000 });
