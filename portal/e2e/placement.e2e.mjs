// Nothing moves under the user, through the pages a user opens and with real pointer and key events: the
// provider form's fields stay put when the context-window line comes under the typed model. Screenshots
// (light and dark, wide and narrow) go to test-results/placement/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { axeFaults } from './a11y.mjs';
import { assertEqual, openDesktopPage, screenshotThemes, test } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const shots = path.resolve(here, '../test-results/placement');
fs.mkdirSync(shots, { recursive: true });

const P = 'desktop';
const headers = { 'X-Project-Id': P };
const TAB = '.cq-tab-content:not([hidden])';
const DIALOG = '[role="dialog"].cq-ni-dialog [data-tab="settings"]';
const chatRoute = (sessionId) => `/local/sessions/p/${P}/s/${encodeURIComponent(sessionId)}`;

async function newChat(node, mode) {
  return (await node.request('POST', '/api/v1/sessions', { body: { mode }, headers })).body.data.sessionId;
}

/** A chat of the stand-in node in the desktop's page, once its state has loaded. */
async function openChat(t, sessionId, options) {
  const page = await openDesktopPage(t, chatRoute(sessionId), options);
  await page.waitForSelector(`${TAB} [data-testid="chat-view"]`);
  await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
  return page;
}

/** Types a message into the chat's composer with the keyboard and sends it with Enter. */
async function send(page, text) {
  await page.click(`${TAB} .cq-rich-input`);
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

/** The boxes of the elements `selectors` name (the first match of each), rounded to a tenth of a pixel. */
const boxes = (page, selectors) =>
  page.evaluate(
    (list) =>
      list.map((sel) => {
        const r = document.querySelector(sel)?.getBoundingClientRect();
        return r ? [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 10) / 10) : null;
      }),
    selectors,
  );

test('the provider form: the fields below the model stay put when its context window shows, and the endpoint typed next is kept', async (t) => {
  const sessionId = await newChat(t.node, 'auto');
  const page = await openChat(t, sessionId, { viewport: { width: 1280, height: 800 } });
  // Node info → Settings → Model providers, as the composer's provider list offers it; then "Other".
  await page.selectOption(`${TAB} .cq-provider-select`, '__open_llm_settings__');
  await page.waitForSelector(`${DIALOG} .cq-ns-nav-item.cq-active[data-section="llm"]`);
  await page.click(`${DIALOG} [data-preset="custom"]`);
  const id = await page.$$eval(`${DIALOG} .cq-ns-card[data-provider]`, (cards) => cards.at(-1).dataset.provider);
  const row = `${DIALOG} [data-provider="${id}"]`;
  const below = [`${row} input[name="baseURL"]`, `${row} input[name="apiKey"]`, `${row} input[data-cap="image"]`];
  await page.locator(`${row} input[name="model"]`).scrollIntoViewIfNeeded();
  const before = await boxes(page, below);

  await page.click(`${row} input[name="model"]`);
  await page.keyboard.type('gpt-4o');
  // The line follows the typing once it rests.
  await page.waitForFunction((sel) => /128K/.test(document.querySelector(sel)?.textContent ?? ''), `${row} [data-form="default"]`);
  await t.until('the capabilities offered for the model', () => page.isEnabled(`${row} input[data-cap="image"]`));
  assertEqual(await boxes(page, below), before, 'the endpoint, the key and the capabilities where they were');

  // The user goes on where the endpoint was: the click lands in it and nothing typed is lost.
  const [left, top, width, height] = before[0];
  await page.mouse.click(left + width / 2, top + height / 2);
  await page.keyboard.type('https://llm.example/v1');
  assertEqual(await page.inputValue(`${row} input[name="baseURL"]`), 'https://llm.example/v1', 'the endpoint typed');
  assertEqual(await axeFaults(page), [], 'axe faults in the provider form');
  await screenshotThemes(page, shots, 'provider-context-window', { height: 800 });
});
