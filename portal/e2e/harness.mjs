// A small test harness for the browser tests: each test file registers its tests with `test`; the runner
// (run.mjs) gives every test a fresh Chromium profile, the address of the built app and the stand-in node.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.VYAGENT_CHROMIUM || '/usr/bin/chromium';

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export const registered = [];

/**
 * Registers a browser test: `fn(t)` gets {baseUrl, node, hub, browser(options), until(what, probe)}.
 */
export function test(name, fn) {
  registered.push({ name, fn });
}

// Every wait inside a test ends at HANG_MS and names what it waited for, so a whole test needs a cap only for
// a step that has no cap of its own. A test is many such steps, each several times slower on a shared
// machine, and a cap on the sum judges the machine's pace, not the program: this one sits far above the
// longest test on the busiest machine.
export const TEST_HANG_MS = 20 * 60_000;

/**
 * A Chromium with a profile of its own (removed afterwards); options go to the browser context, except
 * `inPageBubble`: without it the browser's in-page bubble is hidden, since it floats over the corner where
 * the composer's controls are that most tests click; the bubble's own tests keep it.
 */
export async function launchBrowser({ inPageBubble = false, ...options } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vy-e2e-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    locale: 'en-US',
    ...options,
  });
  if (!inPageBubble) {
    await context.addInitScript(() => {
      document.addEventListener('DOMContentLoaded', () => {
        const style = document.createElement('style');
        style.textContent = '.web-bubble { display: none !important; }';
        document.head.append(style);
      });
    });
  }
  // Every wait of the browser (for a selector, an event, a navigation) gets the same cap.
  context.setDefaultTimeout(HANG_MS);
  // Page errors are test failures: they would otherwise pass unseen.
  const errors = [];
  context.on('page', (page) => {
    page.on('pageerror', (err) => errors.push(err));
  });
  return {
    context,
    errors,
    newPage: () => context.newPage(),
    async close() {
      await context.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * How long a wait for something that is going to happen may take before the test fails naming it: the cap
 * only ends a hang, so it is far above what the wait takes even on a machine busy with other work.
 */
export const HANG_MS = 60_000;

// One probe of `until` that has not answered after this long is taken as "not yet" and a new one is made. A
// probe can wait for ever without failing: an operation on a frame that a new document replaced while it ran
// may never settle (a preview's inner frame, looked up afresh by the next probe). A probe's work is a read of
// the page, done in milliseconds; this is far above that on the busiest machine.
const PROBE_HANG_MS = 15_000;

/** What the `until` waits of the running test are waiting for, named when the test as a whole runs out. */
export const pendingWaits = new Set();

/** Polls `probe` until it answers something truthy. */
export async function until(what, probe, timeoutMs = HANG_MS) {
  const deadline = Date.now() + timeoutMs;
  const wait = { what };
  pendingWaits.add(wait);
  try {
    for (;;) {
      const value = await settleWithin(probe(), PROBE_HANG_MS, () => {
        console.error(`     (${what}: a probe did not answer in ${PROBE_HANG_MS} ms; asking again)`);
        return undefined;
      });
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  } finally {
    pendingWaits.delete(wait);
  }
}

/**
 * Watches the page for `selector` from now on: `seen()` resolves once an element matching it was in the page at
 * any moment, however briefly. A state shown for a moment (a copy's "Copied", a link's brief error) can fall
 * between two looks of a polled wait on a busy machine; the page's own observer sees every change. Start it
 * before the action that shows the state.
 */
export async function watchFor(page, selector) {
  const key = await page.evaluate((sel) => {
    const seen = (window.__vyWatched ??= {});
    const k = `${Object.keys(seen).length}:${sel}`;
    seen[k] = document.querySelector(sel) !== null;
    if (!seen[k]) {
      const observer = new MutationObserver(() => {
        if (document.querySelector(sel) === null) return;
        seen[k] = true;
        observer.disconnect();
      });
      observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    }
    return k;
  }, selector);
  return { seen: () => until(`${selector} shown`, () => page.evaluate((k) => window.__vyWatched?.[k] === true, key)) };
}

/** `promise`'s outcome, or `onLate()`'s (its value, or what it throws) when `promise` has none within `ms`. */
function settleWithin(promise, ms, onLate) {
  let timer;
  return Promise.race([
    promise,
    new Promise((resolve, reject) => {
      timer = setTimeout(() => {
        try {
          resolve(onLate());
        } catch (err) {
          reject(err);
        }
      }, ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

/** `promise`, or a failure naming `what` when it has not settled within `ms` (for steps without a cap of their own). */
export function within(promise, what, ms = HANG_MS) {
  return settleWithin(promise, ms, () => {
    throw new Error(`timed out waiting for ${what}`);
  });
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function assertEqual(actual, expected, message) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${message}: expected ${e}, got ${a}`);
}

/**
 * Screenshots of `page` in the light and dark theme at a wide and a narrow width, named
 * "<name>-<wide|narrow>-<light|dark>.png" in `dir`, without reloading: the theme is the root's "dark"
 * class and the layout follows the width. The page is left light and wide.
 */
export async function screenshotThemes(page, dir, name, { height = 820, fullPage = false } = {}) {
  for (const dark of [false, true]) {
    await page.evaluate((d) => document.documentElement.classList.toggle('dark', d), dark);
    for (const [width, label] of [
      [1280, 'wide'],
      [390, 'narrow'],
    ]) {
      await page.setViewportSize({ width, height });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await page.screenshot({ path: `${dir}/${name}-${label}-${dark ? 'dark' : 'light'}.png`, fullPage });
    }
  }
  await page.evaluate(() => document.documentElement.classList.remove('dark'));
  await page.setViewportSize({ width: 1280, height });
}

/**
 * The app at `route` as the desktop shows it with the stand-in node as its local node (the window globals;
 * the light theme unless one is stored), once the boot splash is gone. `adminKey` gives the page the node's
 * admin key too, as the desktop does: with it the page reads and changes the node's link to the Hub.
 */
export async function openDesktopPage({ baseUrl, node, browser }, route, { viewport = { width: 1200, height: 820 }, timeoutMs = HANG_MS, adminKey = false } = {}) {
  const b = await browser({ viewport });
  await b.context.addInitScript((g) => {
    Object.assign(window, g);
    // Frames without storage (sandboxed previews) get the globals only.
    if (location.protocol.startsWith('http') && !localStorage.getItem('vyagent.portal.theme')) localStorage.setItem('vyagent.portal.theme', 'light');
  }, { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey, ...(adminKey ? { __VY_ADMIN_KEY__: node.adminKey } : {}) });
  const page = await b.newPage();
  page.setDefaultTimeout(timeoutMs);
  await page.goto(baseUrl + route);
  await page.waitForSelector('#vy-boot', { state: 'detached' });
  return page;
}

/**
 * The figure tiles of `page` as [name, accent class, icon colour], in the light theme and in the dark one (the
 * root's "dark" class, as screenshotThemes sets it); the page is left light.
 */
export async function tileAccents(page) {
  const read = () =>
    page.$$eval('.ws-summary [data-tile]', (tiles) =>
      tiles.map((t) => [t.dataset.tile, [...t.classList].filter((c) => /^ws-stat-/.test(c)).join(' '), getComputedStyle(t.querySelector('.ws-stat-ico')).color]),
    );
  const out = {};
  for (const dark of [false, true]) {
    await page.evaluate((d) => document.documentElement.classList.toggle('dark', d), dark);
    out[dark ? 'dark' : 'light'] = await read();
  }
  await page.evaluate(() => document.documentElement.classList.remove('dark'));
  return out;
}
