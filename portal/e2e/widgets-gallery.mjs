// Screenshots of the widgets gallery (e2e/gallery) in the light and dark themes, for a person to look at.
// Serves the gallery with Vite's dev server on a free loopback port and drives Debian's Chromium.
//   node e2e/widgets-gallery.mjs [output folder]   (default: test-results/widgets-gallery)
import { mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { createServer } from 'vite';
import { chromium } from 'playwright-core';

const portal = fileURLToPath(new URL('..', import.meta.url));
const outDir = path.resolve(process.argv[2] ?? path.join(portal, 'test-results', 'widgets-gallery'));
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const server = await createServer({
  root: portal,
  configFile: path.join(portal, 'vite.config.ts'),
  logLevel: 'warn',
  server: { host: '127.0.0.1', port: 0, strictPort: false },
});
let browser;
try {
  await server.listen();
  const address = server.httpServer.address();
  const base = `http://127.0.0.1:${address.port}/e2e/gallery/index.html`;
  await mkdir(outDir, { recursive: true });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });

  const shots = [];
  for (const theme of ['light', 'dark']) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    page.on('pageerror', (err) => console.error(`[${theme}] page error:`, err.message));
    await page.goto(`${base}?theme=${theme}`);
    // Math arrives on demand; wait for it and for the captcha's failure state (its Hub is unreachable).
    await page.waitForSelector('.cq-md .katex', { timeout: 20_000 });
    await page.waitForSelector('.captcha-box .error-text', { timeout: 20_000 });
    await page.waitForTimeout(300);
    const full = path.join(outDir, `widgets-${theme}.png`);
    await page.screenshot({ path: full, fullPage: true });
    shots.push(full);

    // Floating layers: the open select, the dropdown menu, a tooltip, and the dialogs.
    await page.getByRole('button', { name: '模型' }).click();
    await page.waitForTimeout(250);
    const select = path.join(outDir, `select-${theme}.png`);
    await page.screenshot({ path: select, clip: { x: 0, y: 0, width: 1280, height: 760 } });
    shots.push(select);
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: '更多' }).click();
    await page.waitForTimeout(200);
    const menu = path.join(outDir, `menu-${theme}.png`);
    await page.screenshot({ path: menu, clip: { x: 0, y: 0, width: 1280, height: 500 } });
    shots.push(menu);
    await page.keyboard.press('Escape');
    await page.getByText('悬停看提示').hover();
    await page.waitForSelector('.cq-tip');
    await page.waitForTimeout(200);
    const tip = path.join(outDir, `tooltip-${theme}.png`);
    await page.screenshot({ path: tip, clip: { x: 0, y: 0, width: 1280, height: 760 } });
    shots.push(tip);
    await page.close();

    for (const view of ['dialog', 'prompt']) {
      const dialogPage = await browser.newPage({ viewport: { width: 1280, height: 800 } });
      await dialogPage.goto(`${base}?theme=${theme}&view=${view}`);
      await dialogPage.waitForSelector('.cq-modal');
      if (view === 'prompt') {
        await dialogPage.getByRole('dialog').getByRole('button', { name: '保存' }).click();
        await dialogPage.waitForSelector('.cq-err-text');
      }
      await dialogPage.waitForTimeout(300);
      const file = path.join(outDir, `${view}-${theme}.png`);
      await dialogPage.screenshot({ path: file });
      shots.push(file);
      await dialogPage.close();
    }
  }
  // Narrow window: the dialog fills it and shows its back button instead of the tools.
  const phone = await browser.newPage({ viewport: { width: 390, height: 760 } });
  await phone.goto(`${base}?view=dialog`);
  await phone.waitForSelector('.cq-modal');
  await phone.waitForTimeout(300);
  const narrow = path.join(outDir, 'dialog-narrow.png');
  await phone.screenshot({ path: narrow });
  shots.push(narrow);
  await phone.close();

  for (const shot of shots) console.log(shot);
} finally {
  await browser?.close();
  await server.close();
}
