// From the first byte to the first page: the splash painted by the entry page alone, the language and
// theme chosen before the bundle, the splash leaving once the app is up, and the desktop's dressing.

import { assert, assertEqual, test } from './harness.mjs';

const desktopGlobals = (node) => ({
  __VY_MODE__: 'desktop',
  __VY_PLATFORM__: 'windows',
  __VY_HTTP__: node.url,
  __VY_API_KEY__: node.tenantKey,
});

test('a browser sees the boot splash, then the first page', async ({ baseUrl, browser }) => {
  const b = await browser({ locale: 'ja-JP', colorScheme: 'dark' });
  const page = await b.newPage();
  // The splash is in the markup: it is there before any script of the bundle has run. The bundle's scripts are
  // held until the first paint has been read.
  let release = () => undefined;
  const firstPaintRead = new Promise((r) => (release = r));
  await page.route('**/assets/*.js', async (route) => {
    await firstPaintRead;
    await route.continue();
  });
  await page.goto(baseUrl + '/', { waitUntil: 'commit' });
  await page.waitForSelector('#vy-boot', { state: 'visible' });
  const early = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    dark: document.documentElement.classList.contains('dark'),
    tip: [...document.querySelectorAll('#vy-boot .vb-tip span')].filter((s) => getComputedStyle(s).display !== 'none').map((s) => s.textContent),
    rootEmpty: document.getElementById('root').childElementCount === 0,
  }));
  release();
  assertEqual(early, { lang: 'ja-JP', title: 'VYAgent ユーザーセンター', dark: true, tip: ['エージェントを起動しています…'], rootEmpty: true }, 'first paint');

  await page.waitForSelector('#root [data-page="login"]');
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  assertEqual(await page.evaluate(() => window.__vyBootReady !== undefined), true, 'boot hook');
});

test('the desktop: title "VYAgent", desktop classes, the local console without signing in', async ({ baseUrl, node, browser }) => {
  const b = await browser({ locale: 'en-US' });
  const page = await b.newPage();
  await page.addInitScript((globals) => Object.assign(window, globals), desktopGlobals(node));
  await page.goto(baseUrl + '/');
  await page.waitForSelector('#root [data-page="localShell"]');
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  const state = await page.evaluate(() => ({ title: document.title, classes: [...document.documentElement.classList].sort() }));
  assertEqual(state.title, 'VYAgent', 'desktop title');
  assert(state.classes.includes('is-desktop') && state.classes.includes('is-windows'), `classes ${state.classes}`);
  assert(!state.classes.includes('is-macos'), 'not macOS');
});

test('a desktop hash link opened in a browser shows its route, and old routes move on', async ({ baseUrl, browser }) => {
  const b = await browser();
  const page = await b.newPage();
  await page.goto(baseUrl + '/somewhere#/account');
  await page.waitForSelector('#root [data-page="login"]');
  await page.waitForFunction(() => location.pathname === '/settings');
  assertEqual(await page.evaluate(() => location.hash), '', 'hash gone');
});
