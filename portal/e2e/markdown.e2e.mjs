// Agent replies rendered in a real chat: an image from another host waits for a click (nothing is fetched
// before it), and a long reply with formulas typesets those out of sight only when they are scrolled to.
// Screenshots go to test-results/markdown/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const P = 'desktop';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/markdown');
fs.mkdirSync(shots, { recursive: true });

const headers = { 'X-Project-Id': P };
const chatUrl = (baseUrl, sessionId) => `${baseUrl}/local/sessions/p/${encodeURIComponent(P)}/s/${encodeURIComponent(sessionId)}`;

// A 2×2 PNG, served for the remote host and shown inline as a data: image.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGPwd3sKRAwQCgAnDgXpGMvyuAAAAABJRU5ErkJggg==',
  'base64',
);
const REMOTE = 'https://images.example.test/chart.png?d=secret';

async function openChat({ baseUrl, node, browser }, options) {
  const sessionId = (await node.request('POST', '/api/v1/sessions', { body: { mode: 'auto' }, headers })).body.data.sessionId;
  const b = await browser(options);
  const globals = { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey };
  await b.context.addInitScript((g) => Object.assign(window, g), globals);
  const remoteRequests = [];
  await b.context.route('https://images.example.test/**', (route) => {
    remoteRequests.push(route.request().url());
    return route.fulfill({ status: 200, contentType: 'image/png', body: PNG });
  });
  const page = await b.newPage();
  await page.goto(chatUrl(baseUrl, sessionId));
  await page.waitForSelector('[data-testid="chat-view"]');
  await page.waitForSelector('.cq-loading-veil', { state: 'detached' });
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  return { page, remoteRequests };
}

async function send(page, text) {
  await page.fill('.cq-rich-input', text);
  await page.press('.cq-rich-input', 'Enter');
}

const LAYOUTS = [
  ['wide-light', { viewport: { width: 1180, height: 820 }, colorScheme: 'light' }],
  ['min-dark', { viewport: { width: 980, height: 760 }, colorScheme: 'dark' }],
  ['narrow-light', { viewport: { width: 390, height: 800 }, colorScheme: 'light' }],
];

test('a remote image in a reply loads only when its placeholder is clicked; a data: image shows at once', async (t) => {
  for (const [name, options] of LAYOUTS) {
    const { page, remoteRequests } = await openChat(t, options);
    await send(page, `看图 [plain] [img:${REMOTE}] [img:data:image/png;base64,${PNG.toString('base64')}]`);
    await page.waitForSelector('.cq-row[data-kind="turnEnd"][data-status="completed"]');
    const reply = page.locator('.cq-row[data-kind="assistant"] .cq-reply').last();
    const button = reply.locator('button.cq-md-remote-img');
    assertEqual(await button.count(), 1, `${name}: one placeholder`);
    assertEqual(await button.locator('.cq-md-remote-img-host').textContent(), 'images.example.test', `${name}: host shown`);
    assertEqual(await button.getAttribute('title'), REMOTE, `${name}: full address as tooltip`);
    assert(await button.isVisible(), `${name}: placeholder visible`);
    const dataImage = reply.locator('img[src^="data:image/png"]');
    await page.waitForFunction((img) => img.complete && img.naturalWidth === 2, await dataImage.elementHandle());
    assertEqual(await reply.locator('img[src^="https:"]').count(), 0, `${name}: no remote <img> before the click`);
    assertEqual(remoteRequests, [], `${name}: nothing fetched before the click`);
    await button.scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(shots, `remote-image-${name}.png`) });

    await button.click();
    const loaded = reply.locator(`img[src="${REMOTE}"]`);
    await loaded.waitFor();
    await page.waitForFunction((img) => img.complete && img.naturalWidth === 2, await loaded.elementHandle());
    assertEqual(await loaded.getAttribute('alt'), '图 1', `${name}: alt text kept`);
    assertEqual(remoteRequests, [REMOTE], `${name}: one request, after the click`);
    assertEqual(await reply.locator('button.cq-md-remote-img').count(), 0, `${name}: placeholder gone`);
    assertEqual(page.url().startsWith(t.baseUrl), true, `${name}: still in the app`);
    await page.close();
  }
});

test('a long reply typesets the formulas in sight at once and the others when scrolled to', async (t) => {
  const { page } = await openChat(t, { viewport: { width: 1100, height: 820 } });
  await send(page, '长回复 [plain] [math:300]');
  await page.waitForSelector('.cq-row[data-kind="turnEnd"][data-status="completed"]');
  const reply = page.locator('.cq-row[data-kind="assistant"] .cq-reply').last();
  await page.waitForFunction(() => document.querySelector('.cq-reply .katex, .cq-reply .cq-math-pending'));
  const counts = () =>
    reply.evaluate((el) => ({ typeset: el.querySelectorAll('.katex').length, pending: el.querySelectorAll('.cq-math-pending').length }));
  const first = await counts();
  assert(first.pending > 0, `formulas out of sight wait: ${JSON.stringify(first)}`);
  assertEqual(first.typeset + first.pending, 600, 'every formula is there, typeset or waiting');
  // Whatever shows on screen is typeset.
  const pendingInSight = () =>
    reply.evaluate((el) => {
      const area = el.closest('.cq-timeline') ?? document.documentElement;
      const band = area.getBoundingClientRect();
      return Array.from(el.querySelectorAll('.cq-math-pending')).filter((p) => {
        const r = p.getBoundingClientRect();
        return r.bottom > Math.max(0, band.top) && r.top < Math.min(window.innerHeight, band.bottom);
      }).length;
    });
  assertEqual(await pendingInSight(), 0, 'nothing pending on screen');
  await page.screenshot({ path: path.join(shots, 'long-reply.png') });

  // Scrolling up typesets the formulas coming into reach above; what was in sight moves by the scroll alone.
  const before = await page.evaluate(() => {
    const area = document.querySelector('.cq-chat-scroll');
    const band = area.getBoundingClientRect();
    const probe = [...document.querySelectorAll('.cq-reply .katex')].find((k) => {
      const r = k.getBoundingClientRect();
      return r.top > band.top + 40 && r.bottom < band.bottom;
    });
    probe.setAttribute('data-probe', '');
    const top = probe.getBoundingClientRect().top;
    area.scrollTop -= 1200;
    return top;
  });
  await page.waitForFunction(() => {
    const band = document.querySelector('.cq-chat-scroll').getBoundingClientRect();
    return ![...document.querySelectorAll('.cq-reply .cq-math-pending')].some((p) => {
      const r = p.getBoundingClientRect();
      return r.bottom > band.top - 700 && r.top < band.bottom + 700;
    });
  });
  const moved = (await page.$eval('[data-probe]', (el) => el.getBoundingClientRect().top)) - before;
  assert(Math.abs(moved - 1200) <= 1, `the content in sight moved by ${moved} px for a scroll of 1200 px`);
  await page.screenshot({ path: path.join(shots, 'long-reply-up.png') });

  // Scrolling to the first formula that waits typesets it.
  const tex = await reply.locator('.cq-math-pending').first().getAttribute('data-tex');
  await reply.locator('.cq-math-pending').first().scrollIntoViewIfNeeded();
  await page.waitForFunction(
    (wanted) => ![...document.querySelectorAll('.cq-reply .cq-math-pending')].some((p) => p.dataset.tex === wanted),
    tex,
  );
  assertEqual(await pendingInSight(), 0, 'nothing pending on screen after scrolling');
  const after = await counts();
  assert(after.typeset > first.typeset && after.typeset + after.pending === 600, `more typeset: ${JSON.stringify(after)}`);
  await page.screenshot({ path: path.join(shots, 'long-reply-scrolled.png') });
});
