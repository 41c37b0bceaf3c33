// "Task completed" over a chat's composer: Alice, signed in on the desktop, finishes turns in a chat of this
// computer against the stand-in node; each turn's end reaches the page through the Hub, as a linked node's
// notices do, and raises the real toast. At the wide and the narrow width, in both themes, the toast stands
// above Send and covers none of the composer's controls, stays on top near the bottom right corner, and the
// page has no axe fault while it shows. Screenshots go to test-results/toast-clearance/ for a person to look at.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { axeFaults, holdStill, setTheme } from './a11y.mjs';
import { assert, assertEqual, test } from './harness.mjs';

const P = 'desktop';
// This computer as Alice's Hub knows it.
const NODE = 'n_alice_desk';
const TAB = '.cq-tab-content:not([hidden])';
const HEIGHT = 800;
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/toast-clearance');
fs.mkdirSync(shots, { recursive: true });

/**
 * Passes the node's notices on to the Hub under `nodeId`, as a linked node does (the stand-in node keeps them
 * to itself), so the page hears of a turn's end the way it would from a real node.
 */
function relayNotices(node, hub, nodeId) {
  const sse = node.openSse('/api/v1/notifications/stream');
  let failure = null;
  const done = (async () => {
    for await (const { data: n } of sse.records) {
      if (!n || typeof n.kind !== 'string') continue;
      hub.pushNodeNotify(nodeId, { kind: n.kind, projectId: n.projectId ?? '', sessionId: n.sessionId ?? '', data: n.data ?? {}, ts: Date.parse(n.ts) || Date.now() });
    }
  })().catch((err) => {
    failure = err;
  });
  return {
    opened: sse.response,
    async close() {
      sse.close();
      await done;
      if (failure) throw failure;
    },
  };
}

/**
 * The toast stack and the composer's focusable controls (those with a box: a hidden file input has none) as
 * the page lays them out now, and whether the stack's middle shows a toast (nothing drawn over it).
 */
const layout = (page) =>
  page.evaluate((tab) => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const stack = document.querySelector('.toast-stack');
    const composer = document.querySelector(`${tab} .cq-composer-slot`);
    const focusable = 'button, input, select, textarea, a[href], [tabindex], [contenteditable]:not([contenteditable="false"])';
    const controls = [...(composer?.querySelectorAll(focusable) ?? [])]
      .map((el) => ({
        name: el.dataset.action || el.getAttribute('aria-label') || el.textContent.trim() || el.tagName.toLowerCase(),
        field: el.isContentEditable,
        ...box(el),
      }))
      .filter((c) => c.right > c.left && c.bottom > c.top);
    const s = stack && box(stack);
    const middle = s && document.elementFromPoint((s.left + s.right) / 2, (s.top + s.bottom) / 2);
    return {
      titles: [...document.querySelectorAll('.toast .toast-title')].map((el) => el.textContent),
      stack: s,
      onTop: !!middle?.closest('.toast'),
      controls,
      window: { width: innerWidth, height: innerHeight },
    };
  }, TAB);

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const fmt = (b) => `[${Math.round(b.left)},${Math.round(b.top)} – ${Math.round(b.right)},${Math.round(b.bottom)}]`;

/** The toast clear of the composer in the page as it is laid out now; `where` names the case in a failure. */
function assertClear(l, where) {
  assertEqual(l.titles, ['Task completed'], `${where}: the toasts showing`);
  const send = l.controls.find((c) => c.name === 'send');
  assert(send && l.controls.some((c) => c.field), `${where}: Send and the text field among the composer's controls: ${l.controls.map((c) => c.name)}`);
  const { stack, window: win } = l;
  assert(stack.bottom <= send.top, `${where}: the toast ${fmt(stack)} reaches below the top of Send ${fmt(send)}`);
  const covered = l.controls.filter((c) => overlaps(stack, c));
  assert(covered.length === 0, `${where}: the toast ${fmt(stack)} covers ${covered.map((c) => `${c.name} ${fmt(c)}`).join(', ')}`);
  // Clear of the composer, yet still the corner's toast: not lifted out of sight or out of the window.
  assert(stack.top >= 0 && stack.bottom > win.height / 2 && win.width - stack.right <= 16, `${where}: the toast ${fmt(stack)} has left the bottom right of ${win.width}×${win.height}`);
  assert(l.onTop, `${where}: something is drawn over the toast`);
}

test('"Task completed" stands above the composer: Send and every control stay uncovered, wide and narrow, light and dark', async ({ baseUrl, node, hub, browser, until }) => {
  // The node is linked to Alice's Hub as her desk, so the signed-in page follows it there.
  await node.request('POST', '/__standin/seed', { body: { fleet: { linked: true, nodeId: NODE, hubUrl: hub.url } } });
  const sessionId = (await node.request('POST', '/api/v1/sessions', { body: {}, headers: { 'X-Project-Id': P } })).body.data.sessionId;
  const relay = relayNotices(node, hub, NODE);
  try {
    assertEqual((await relay.opened).status, 200, "the node's notice stream");
    const account = JSON.stringify({ baseUrl: hub.url, token: hub.tokenFor('u_alice'), account: 'alice@vyagent.test' });
    const b = await browser({ viewport: { width: 1280, height: HEIGHT } });
    await b.context.addInitScript(
      ([globals, s]) => {
        Object.assign(window, globals);
        if (!location.protocol.startsWith('http')) return;
        localStorage.setItem('vyagent.portal.account', s);
        localStorage.setItem('vyagent.portal.theme', 'light');
      },
      [{ __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey }, account],
    );
    const page = await b.newPage();
    // Only this page's subscription counts: an earlier test's page may have followed the desk too.
    const framesBefore = hub.gateway.received.length;
    await page.goto(`${baseUrl}/local/sessions/p/${P}/s/${sessionId}`);
    await page.waitForSelector('#vy-boot', { state: 'detached' });
    await page.waitForSelector(`${TAB} [data-testid="chat-view"]`);
    await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
    await until('the page to follow the desk at the Hub', () =>
      hub.gateway.received.slice(framesBefore).some((f) => f.type === 'SUBSCRIBE' && f.nodeIds?.includes(NODE)),
    );
    // A toast fades in: axe would read its colours halfway and the boxes mid-rise.
    await holdStill(page);

    let turns = 0;
    /** Finishes a turn in the chat and returns its toast, once the last one has gone (one toast at a time). */
    const finishTurn = async () => {
      await page.waitForSelector('.toast', { state: 'detached' });
      const text = `[plain] 整理一下工作区 #${++turns}`;
      await page.fill(`${TAB} .cq-rich-input`, text);
      await page.press(`${TAB} .cq-rich-input`, 'Enter');
      return page.waitForSelector(`.toast:has-text("${text}")`);
    };

    // A toast shows for a few seconds, and on a busy machine the checks can take longer: a look counts only when
    // its toast was still there at its end, and is taken again with the next turn's toast otherwise. The narrow
    // window is narrowed while the toast shows, so the toast must follow a change of the window too.
    for (const theme of ['light', 'dark']) {
      for (const [label, width] of [
        ['wide', 1280],
        ['narrow', 390],
      ]) {
        const where = `${label} (${width}×${HEIGHT}), ${theme}`;
        await until(`a look at the ${where} page while the toast shows`, async () => {
          await page.setViewportSize({ width: 1280, height: HEIGHT });
          await setTheme(page, theme === 'dark');
          const toast = await finishTurn();
          if (width !== 1280) {
            await page.setViewportSize({ width, height: HEIGHT });
            await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
          }
          assertClear(await layout(page), where);
          const faults = await axeFaults(page);
          assert(faults.length === 0, `${where}: axe faults with the toast showing:\n${faults.join('\n')}`);
          await page.screenshot({ path: path.join(shots, `toast-${label}-${theme}.png`) });
          return toast.evaluate((el) => el.isConnected);
        });
      }
    }
  } finally {
    await relay.close();
  }
});
