// The update dialog in the desktop's local console, with the shell faked at its edge (commands answered in
// the page, events sent by the test): the tray's check offers a release, the preload's progress shows,
// a failed install says so and leaves no installed record, and the first start of the installed version
// says so once. Screenshots go to test-results/update/ for a person to look at, light and dark, at the
// widths of a wide window, the main window's minimum and a phone.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/update');
fs.mkdirSync(shots, { recursive: true });

const RELEASE = { version: '0.3.26', notes: 'Fixes\n- downloads resume after a break\n- the tray check answers at once' };

/** The shell in the page: `running` is the app's version; events go out through window.__emit. */
function fakeShell([release, running, http, key]) {
  Object.assign(window, { __VY_MODE__: 'desktop', __VY_HTTP__: http, __VY_API_KEY__: key });
  const handlers = new Map();
  window.__shellCalls = [];
  window.__emit = (event, payload) => (handlers.get(event) || []).forEach((h) => h(payload));
  window.__VY_SHELL__ = {
    invoke(cmd) {
      window.__shellCalls.push(cmd);
      if (cmd === 'app_version') return Promise.resolve(running);
      if (cmd === 'check_for_update') return Promise.resolve(release);
      if (cmd === 'install_update') return Promise.reject('更新包签名校验失败：signature mismatch');
      return Promise.resolve(null);
    },
    listen(event, handler) {
      handlers.set(event, [...(handlers.get(event) || []), handler]);
      return Promise.resolve(() => handlers.set(event, handlers.get(event).filter((h) => h !== handler)));
    },
  };
}

async function openConsole(t, { width, theme, running = '0.3.25', installed = null }) {
  const b = await t.browser({ viewport: { width, height: 760 }, colorScheme: theme });
  await b.context.addInitScript(fakeShell, [RELEASE, running, t.node.url, t.node.tenantKey]);
  await b.context.addInitScript(
    ([th, record]) => {
      if (!location.protocol.startsWith('http')) return;
      localStorage.setItem('vyagent.portal.theme', th);
      if (record && !sessionStorage.getItem('seeded')) {
        localStorage.setItem('vyagent.update.installed', record);
        sessionStorage.setItem('seeded', '1');
      }
    },
    [theme, installed],
  );
  const page = await b.newPage();
  await page.goto(t.baseUrl + '/local');
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  return page;
}

const shot = (page, name) => page.screenshot({ path: path.join(shots, name + '.png') });
const settle = (page) =>
  page.waitForFunction(() => document.getAnimations().every((a) => a.effect.getComputedTiming().iterations === Infinity || a.playState !== 'running'));

test('the tray check offers the release with its progress; a failed install says so', async (t) => {
  for (const [width, theme] of [
    [1280, 'light'],
    [980, 'dark'],
    [390, 'light'],
  ]) {
    const page = await openConsole(t, { width, theme });
    await page.waitForFunction(() => window.__shellCalls.length > 0);
    await page.evaluate(() => window.__emit('vy://check-update', null));
    await page.waitForSelector('.update-dialog >> text=Version 0.3.26 is ready');
    assertEqual(await page.textContent('.update-notes'), RELEASE.notes, 'the notes');
    assert((await page.evaluate(() => window.__shellCalls)).includes('download_update'), 'the preload starts');

    await page.evaluate(() => window.__emit('vy://update-progress', { version: '0.3.26', phase: 'downloading', downloaded: 1_024_000, total: 2_048_000 }));
    await page.waitForSelector('.update-progress-meta >> text=50%');
    assertEqual(await page.textContent('.update-progress-meta span'), 'Downloading 1,000 KB / 2,000 KB', 'the progress label');
    await settle(page);
    await shot(page, `offered-${width}-${theme}`);

    await page.click('.update-dialog >> text=Update now');
    await page.waitForSelector('.update-dialog [role="alert"] >> text=Update failed');
    assertEqual(await page.evaluate(() => localStorage.getItem('vyagent.update.installed')), null, 'no installed record after a failure');
    assert(await page.isEnabled('.update-dialog >> text=Update now'), 'the install can be tried again');
    await settle(page);
    await shot(page, `failed-${width}-${theme}`);

    await page.click('.update-dialog >> text=Remind me later');
    await page.waitForSelector('.update-dialog', { state: 'detached' });
    const snooze = JSON.parse(await page.evaluate(() => localStorage.getItem('vyagent.update.snoozed')));
    assertEqual(snooze.version, '0.3.26', 'the snoozed version');
    assert((await page.evaluate(() => window.__shellCalls)).includes('clear_pending_update'), 'the preload is dropped');
    await page.context().close();
  }
});

test('the first start of the installed version says so once', async (t) => {
  for (const [width, theme] of [
    [1280, 'dark'],
    [390, 'light'],
  ]) {
    const page = await openConsole(t, { width, theme, running: '0.3.26', installed: '0.3.26' });
    await page.waitForSelector('.update-dialog >> text=You are now on v0.3.26, the latest version.');
    await settle(page);
    await shot(page, `installed-${width}-${theme}`);
    await page.click('.update-dialog >> text=Got it');
    await page.waitForSelector('.update-dialog', { state: 'detached' });
    await page.reload();
    await page.waitForSelector('#vy-boot', { state: 'detached' });
    await page.waitForSelector('[data-page]');
    assertEqual(await page.evaluate(() => localStorage.getItem('vyagent.update.installed')), null, 'the record was taken');
    assertEqual(await page.$('.update-dialog'), null, 'not again after a reload');
    await page.context().close();
  }
});
