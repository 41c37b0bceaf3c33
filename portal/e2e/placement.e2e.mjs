// Nothing moves or hides under the user, through the pages a user opens and with real pointer and key events:
// the provider form's fields stay put when the context-window line comes under the typed model; "Allow once"
// stays put when a message sent meanwhile is queued; the composer stays put when an action fails; a question
// or approval arriving in full screen shows there and is answered there; the browser's in-page bubble keeps
// off "Submit answer" at the common desktop sizes, and on a phone the toasts of a remote device keep off
// "Allow once" and "Deny". Screenshots (light and dark, wide and narrow) go to test-results/placement/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startNodeLink, startStandinHub } from '../../testing/standin-hub/index.js';
import { startStandinNode } from '../../testing/standin-node/index.js';
import { axeFaults, holdStill } from './a11y.mjs';
import { assert, assertEqual, openDesktopPage, screenshotThemes, test } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', process.env.VY_E2E_DIST || 'dist');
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

/** A chat of the stand-in node waiting on an approval of its first turn; answers the page. */
async function waitingOnApproval(t) {
  const sessionId = await newChat(t.node, 'interactive');
  const page = await openChat(t, sessionId, { viewport: { width: 1280, height: 800 } });
  await send(page, '整理一下工作区');
  await page.waitForSelector(`${TAB} .cq-approval [data-decision="once"]`);
  return { page, sessionId };
}
const ALLOW = `${TAB} .cq-approval [data-decision="once"]`;
const COMPOSER = [`${TAB} .cq-rich-input`, `${TAB} [data-action="send"]`];

test('"Allow once" and the composer stay put when a message sent meanwhile is queued', async (t) => {
  const { page } = await waitingOnApproval(t);
  const before = await boxes(page, [ALLOW, ...COMPOSER]);
  await send(page, 'also list the hidden files');
  await page.waitForSelector(`${TAB} .cq-steer-entry`);
  assertEqual(await boxes(page, [ALLOW, ...COMPOSER]), before, 'Allow once and the composer after the queued message');
  assertEqual(await axeFaults(page), [], 'axe faults with the queued message');
  await screenshotThemes(page, shots, 'steer-queued', { height: 800 });
});

test('the composer and "Allow once" stay put when an action fails', async (t) => {
  const { node } = t;
  const { page, sessionId } = await waitingOnApproval(t);
  const before = await boxes(page, [ALLOW, ...COMPOSER]);
  // The answer fails: the card comes back with the error under the composer.
  await node.request('POST', '/__standin/faults', { body: { method: 'POST', path: `/api/v1/sessions/${sessionId}/approvals`, status: 500, message: 'the node is busy' } });
  await page.click(ALLOW);
  await page.waitForSelector(`${TAB} .cq-action-error`);
  await page.waitForSelector(ALLOW);
  assert((await page.textContent(`${TAB} .cq-action-error`)).includes('the node is busy'), 'the failure said');
  assertEqual(await boxes(page, [ALLOW, ...COMPOSER]), before, 'Allow once and the composer after the failure');
  assertEqual(await axeFaults(page), [], 'axe faults with the failure');
  await screenshotThemes(page, shots, 'action-failed', { height: 800 });
  await node.request('DELETE', '/__standin/faults');
});

/**
 * Where a click on the element `selector` lands: for its middle and for a point just inside its right end,
 * whether the element there is the control itself, else what is.
 */
const hitPoints = (page, selector) =>
  page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    const at = (x, y) => {
      const hit = document.elementFromPoint(x, y);
      return hit && el.contains(hit) ? true : String(hit?.className || hit?.tagName);
    };
    const y = r.top + r.height / 2;
    return { middle: at(r.left + r.width / 2, y), rightEnd: at(r.right - 3, y) };
  }, selector);

test('full screen: an approval and a question arriving meanwhile show over the timeline and are answered there', async (t) => {
  const sessionId = await newChat(t.node, 'interactive');
  const page = await openChat(t, sessionId, { viewport: { width: 1280, height: 800 } });
  await holdStill(page);
  // The first steps are slow: full screen is on before the agent asks anything.
  await send(page, '整理一下工作区 [slow]');
  await page.waitForSelector(`${TAB} .cq-runbar`);
  await page.click(`${TAB} .cq-chat-header [data-action="details"] + button`);
  await page.waitForSelector(`${TAB} .cq-fullscreen .cq-fullscreen-exit`);
  assertEqual(await page.$(`${TAB} .cq-approval`), null, 'no approval asked yet');

  const allow = `${TAB} .cq-fullscreen .cq-approval [data-decision="once"]`;
  await page.waitForSelector(allow);
  assertEqual(await hitPoints(page, allow), { middle: true, rightEnd: true }, 'Allow once in full screen');
  assertEqual(await axeFaults(page), [], 'axe faults with the approval in full screen');
  await screenshotThemes(page, shots, 'fullscreen-approval', { height: 800 });
  await page.click(allow);

  const yes = `${TAB} .cq-fullscreen .cq-question-options button:has-text("是")`;
  await page.waitForSelector(yes);
  assertEqual(await hitPoints(page, `${TAB} .cq-fullscreen .cq-question-options button`), { middle: true, rightEnd: true }, 'the answer in full screen');
  await screenshotThemes(page, shots, 'fullscreen-question', { height: 800 });
  await page.click(yes);
  await page.waitForSelector(`${TAB} .cq-row[data-kind="turnEnd"][data-status="completed"]`);
  // Full screen stayed on throughout: the timeline alone again, and Escape leaves it.
  assertEqual(await page.$$eval(`${TAB} .cq-fullscreen :is(.cq-approvals, .cq-questions, .cq-composer)`, (els) => els.length), 0, 'nothing but the timeline');
  await page.keyboard.press('Escape');
  await page.waitForSelector(`${TAB} .cq-fullscreen`, { state: 'detached' });
});

test('the in-page bubble keeps off "Submit answer" at 1280×800, 1400×900 and 1920×1080', async (t) => {
  for (const [width, height] of [
    [1280, 800],
    [1400, 900],
    [1920, 1080],
  ]) {
    const sessionId = await newChat(t.node, 'auto');
    // A browser, not the desktop: its bubble floats in the page.
    const b = await t.browser({ viewport: { width, height }, inPageBubble: true });
    await b.context.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: t.node.url, __VY_API_KEY__: t.node.tenantKey });
    const page = await b.newPage();
    await page.goto(t.baseUrl + chatRoute(sessionId));
    await page.waitForSelector('#vy-boot', { state: 'detached' });
    await page.waitForSelector('.web-bubble .bubble-ball');
    await send(page, '整理一下工作区');
    const submit = `${TAB} .cq-question-answer button`;
    await page.waitForSelector(submit);
    await page.click(`${TAB} .cq-question-answer textarea`);
    await page.keyboard.type('yes, go on');
    // The bubble looks at the page a few times a second.
    await t.until(`"Submit answer" uncovered at ${width}×${height}`, async () => {
      const hit = await hitPoints(page, submit);
      return hit?.middle === true && hit.rightEnd === true;
    });
    if (width === 1280) await screenshotThemes(page, shots, 'bubble-question', { height });
    await page.click(submit);
    await page.waitForSelector(`${TAB} .cq-row[data-kind="turnEnd"]`);
    await b.close();
  }
});

test('on a phone the toasts of a remote device keep off "Allow once" and "Deny", and the to-do list off the previous reply', async ({ browser }) => {
  const NODE = 'n_alice_desk';
  const node = await startStandinNode({ env: { VYSTANDIN_AGENT_STEP_MS: '15' } });
  const hub = await startStandinHub({ staticDir: dist });
  const link = await startNodeLink({ nodeId: NODE, nodeUrl: node.url, nodeKey: node.adminKey });
  hub.configure({ nodeLinks: { [NODE]: link.url } });
  try {
    const b = await browser({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const session = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor('u_alice'), account: 'alice@vyagent.test' });
    await b.context.addInitScript((s) => {
      if (location.protocol.startsWith('http')) localStorage.setItem('vyagent.portal.account', s);
    }, session);
    const page = await b.newPage();
    const sessionId = (await node.request('POST', '/api/v1/sessions', { body: { mode: 'interactive' }, headers })).body.data.sessionId;
    await page.goto(`${hub.url}/fleets/f_alice/nodes/${NODE}${chatRoute(sessionId).replace('/local', '')}`);
    await page.waitForSelector('[data-testid="chat-view"]');
    await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
    await send(page, '[plain] 你好');
    await page.waitForSelector('.cq-row[data-kind="turnEnd"]');
    await page.waitForSelector('.toast', { state: 'detached' });

    // The toasts rise into place: held still, what shows is where they stay.
    await holdStill(page);
    await send(page, '整理一下工作区');
    await page.waitForSelector('.toast:has-text("Approval needed")');
    await page.waitForSelector('.cq-approval [data-decision="deny"]');
    // The toasts and the card come in either order: the page has laid out once both are there. Then looked at
    // in one go while the toasts show (they go after a few seconds).
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const seen = await page.evaluate(() => {
      const hit = (el, x, y) => {
        const at = document.elementFromPoint(x, y);
        return at && el.contains(at) ? true : String(at?.className || at?.tagName);
      };
      const points = (sel) => {
        const el = document.querySelector(sel);
        const r = el.getBoundingClientRect();
        return [hit(el, r.left + r.width / 2, r.top + r.height / 2), hit(el, r.right - 3, r.top + r.height / 2)];
      };
      return {
        toasts: document.querySelectorAll('.toast').length,
        allow: points('.cq-approval [data-decision="once"]'),
        deny: points('.cq-approval [data-decision="deny"]'),
      };
    });
    assert(seen.toasts > 0, 'the toasts were still there');
    assertEqual([seen.allow, seen.deny], [[true, true], [true, true]], 'Allow once and Deny under the toasts');
    await screenshotThemes(page, shots, 'phone-approval-toasts', { height: 844 });

    // The docked to-do list leaves the previous reply's buttons to it.
    await page.waitForSelector('[data-testid="todo-panel"]');
    const reply = '.cq-row[data-kind="assistant"] .cq-row-action';
    await page.locator(reply).first().scrollIntoViewIfNeeded();
    assertEqual(await hitPoints(page, reply), { middle: true, rightEnd: true }, "the previous reply's Copy");
  } finally {
    await link.close();
    await hub.stop();
    await node.stop();
  }
});
