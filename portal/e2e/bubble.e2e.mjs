// The in-page bubble of the browser against the stand-in node's scripted agent: a running chat shows its
// count, its end the toast; the ball is dragged, keeps its place across a reload and after a shrink of the
// window, a short press opens the workspace, and the panel opens the chat. Screenshots go to
// test-results/bubble/ for a person to look at.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const P = 'desktop';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/bubble');
fs.mkdirSync(shots, { recursive: true });
const headers = { 'X-Project-Id': P };
const POS_KEY = 'vyagent.portal.bubblePos';

const box = (page) => page.$eval('.web-bubble', (el) => {
  const r = el.getBoundingClientRect();
  return { x: r.left, y: r.top, classes: el.className };
});
const stored = (page) => page.evaluate((key) => localStorage.getItem(key), POS_KEY);
const shot = (page, name) => page.screenshot({ path: path.join(shots, `${name}.png`) });

test('the in-page bubble: count, toast, drag, stored place, and a chat opened from the panel', async ({ baseUrl, node, browser, until }) => {
  const sessionId = (await node.request('POST', '/api/v1/sessions', { body: {}, headers })).body.data.sessionId;
  const b = await browser({ viewport: { width: 1100, height: 820 }, inPageBubble: true });
  await b.context.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  // The turn is held (steps of an hour) while the test looks at it running; it ends when the test lets it.
  await node.request('POST', '/__standin/config', { body: { agentStepMs: 3_600_000 } });
  try {
    await page.goto(`${baseUrl}/local`);
    await page.waitForSelector('.web-bubble .bubble-ball.mode-idle');
    assertEqual(await box(page), { x: 1100 - 72, y: 820 - 72, classes: 'bubble-root layout-collapsed web-bubble align-bottom' }, 'default place');

    await node.request('POST', `/api/v1/sessions/${sessionId}/turns`, { body: { input: '[plain] 整理一下工作区' }, headers });
    await page.waitForSelector('.web-bubble .bubble-ball.mode-running .bubble-count');
    assertEqual(await page.textContent('.bubble-count'), '1', 'running count');
    await shot(page, 'running-light-1100');
    await node.request('POST', '/__standin/config', { body: { agentStepMs: 15 } });
    const toast = await page.waitForSelector('.web-bubble.layout-toast .bubble-toast');
    assert((await toast.textContent()).includes('整理一下工作区'), 'the toast names the chat');
    await shot(page, 'toast-light-1100');

    // A press that moves less than the threshold does not move the ball.
    const start = await box(page);
    await page.mouse.move(start.x + 24, start.y + 24);
    await page.mouse.down();
    await page.mouse.move(start.x + 26, start.y + 25);
    assertEqual(await box(page).then(({ x, y }) => ({ x, y })), { x: start.x, y: start.y }, 'under the threshold');
    // Then the drag: the ball follows and is kept inside the window.
    await page.mouse.move(300, 200, { steps: 8 });
    await page.mouse.move(5, 200, { steps: 4 });
    assertEqual((await box(page)).x, 0, 'kept inside the window');
    await page.mouse.move(300, 200.5, { steps: 4 });
    await page.mouse.up();
    const dropped = await box(page);
    assertEqual({ x: dropped.x, y: dropped.y }, { x: 276, y: 176.5 }, 'dropped where the pointer took it');
    assertEqual(JSON.parse(await stored(page)), { x: 276, y: 177 }, 'stored in whole pixels, halves up');
    assert(!page.url().includes('/workspace'), 'a drag is not a click');

    // A reload puts it back there; a smaller window pulls it in without storing.
    await page.reload();
    await page.waitForSelector('.web-bubble');
    assertEqual(await box(page).then(({ x, y }) => ({ x, y })), { x: 276, y: 177 }, 'after a reload');
    await page.setViewportSize({ width: 390, height: 180 });
    await until('the ball pulled in', async () => (await box(page)).y === 180 - 48);
    assertEqual(JSON.parse(await stored(page)), { x: 276, y: 177 }, 'a resize stores nothing');
    await page.setViewportSize({ width: 1100, height: 820 });
    await until('the window grown', async () => (await page.evaluate(() => window.innerWidth)) === 1100);
    assertEqual(await box(page).then(({ x, y }) => ({ x, y })), { x: 276, y: 132 }, 'growing leaves it');

    // Hovering opens the panel to the left (276 − 8 ≥ 212); the chat's row opens the chat.
    await page.mouse.move(276 + 24, 132 + 24);
    await page.waitForSelector('.web-bubble.layout-panel .bubble-panel');
    assert(!(await box(page)).classes.includes('side-right'), 'panel on the left');
    await shot(page, 'panel-light-1100');
    await page.click(`.bubble-item[data-session="${sessionId}"]`);
    await until('the chat route', () => new URL(page.url()).pathname === `/local/sessions/p/${P}/s/${sessionId}`);
    await page.waitForSelector('[data-testid="chat-view"]');
    await page.mouse.move(600, 600);
    await page.waitForSelector('.web-bubble.layout-collapsed');
    await shot(page, 'chat-light-1100');

    // Dark, at the main window's minimum width (panel aligned to the bottom), and narrow (lifted).
    await page.evaluate((key) => {
      localStorage.setItem('vyagent.portal.theme', 'dark');
      localStorage.removeItem(key);
    }, POS_KEY);
    await page.setViewportSize({ width: 980, height: 720 });
    await page.reload();
    await page.waitForSelector('[data-testid="chat-view"]');
    // The bubble's code comes after the page's own: on a busy machine the chat can show first.
    await page.waitForSelector('.web-bubble');
    // The default place, lifted clear of the chat's composer (and its Send button) below it.
    const composerTop = () => page.$eval('.cq-tab-content:not([hidden]) .cq-composer', (el) => Math.round(el.getBoundingClientRect().top));
    // The ball follows the composer on a short beat: the chat may still be laying it out when the page shows.
    await until('the default place at 980, above the composer', async () => {
      const { x, y } = await box(page);
      return x === 980 - 72 && y === (await composerTop()) - 8 - 48;
    });
    const at980 = await box(page);
    await page.mouse.move(at980.x + 24, at980.y + 24);
    await page.waitForSelector('.web-bubble.align-bottom .bubble-panel');
    await shot(page, 'panel-dark-980');
    await page.setViewportSize({ width: 390, height: 760 });
    await page.reload();
    // The page settled (signed in, its chat shown), so the bubble is not mounted again under the press below.
    await page.waitForSelector('[data-testid="chat-view"]');
    await page.waitForSelector('.web-bubble');
    // Narrow: lifted, and above the composer all the same.
    await until('the narrow place', async () => {
      const { x, y } = await box(page);
      return x === 390 - 72 && y === Math.min(760 - 72 - 56, (await composerTop()) - 8 - 48);
    });
    const narrow = await box(page);
    const [bx, by] = [narrow.x + 24, narrow.y + 24];
    // A press with less than 4 pixels of movement is a click: the workspace, nothing stored. On a slow machine the
    // reloaded page can still be laying out under the pointer, so the press waits for the ball to be what is there.
    await page.mouse.move(bx, by);
    await until('the ball under the pointer', () =>
      page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.bubble-ball') != null, [bx, by]),
    );
    await page.mouse.down();
    await page.mouse.move(bx + 2, by + 1);
    await page.mouse.up();
    await until('the workspace', () => new URL(page.url()).pathname === '/workspace');
    await shot(page, 'after-click-dark-390');
    assertEqual(await stored(page), null, 'a click stores nothing');
    await page.mouse.move(100, 100);
    const home = await box(page);
    await page.mouse.move(home.x + 24, home.y + 24);
    await page.waitForSelector('.web-bubble.layout-panel .bubble-panel');
    await shot(page, 'panel-dark-390');
  } finally {
    await node.request('POST', '/__standin/config', { body: { agentStepMs: 15 } });
  }
});
