// The console around its chats through the page a user opens (/local/... with the desktop globals): the
// start screen, where a first message with a dropped file starts a new chat; the quick switcher, from the
// top bar and from the narrow app bar, moving between the chats of two projects and back through the
// recent chats; the chat's "more" menu with its details; the first-run onboarding of a node without a
// usable model. One browser for the whole file; screenshots go to test-results/console/.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, test } from './harness.mjs';

const P = 'desktop';
const shots = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../test-results/console');
fs.mkdirSync(shots, { recursive: true });

const requests = async (node) => (await node.request('GET', '/__standin/requests')).body.data;
const pathname = (page) => page.evaluate(() => decodeURIComponent(location.pathname));
// Screenshots wait for the opening animations to end (endless ones, such as a spinner, aside).
const settled = (page) => page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity));

async function shoot(page, name, { widths = [1280, 980, 390], themes = ['light', 'dark'], before } = {}) {
  for (const theme of themes) {
    await page.emulateMedia({ colorScheme: theme });
    await page.evaluate((th) => document.documentElement.classList.toggle('dark', th === 'dark'), theme);
    for (const width of widths) {
      await page.setViewportSize({ width, height: 820 });
      if (before) await before(width);
      await settled(page);
      await page.screenshot({ path: path.join(shots, `${name}-${theme}-${width}.png`) });
    }
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await page.evaluate(() => document.documentElement.classList.remove('dark'));
  await page.setViewportSize({ width: 1280, height: 820 });
}

test('start screen, quick switcher and onboarding of the local console', async (t) => {
  const { baseUrl, node, browser, until } = t;
  // No chat to reuse: the first message must make one. A second project holds a chat to switch to, a
  // third one none, for the onboarding.
  await node.request('POST', '/__standin/reset', { body: { empty: true } });
  const seeded = await node.request('POST', '/__standin/seed', {
    body: {
      projects: [{ id: 'p2', name: 'Second project' }, { id: 'p3', name: 'Fresh project' }],
      sessions: [{ sessionId: 's_p2', projectId: 'p2', name: 'Other project chat', turns: [{ input: 'hi', reply: 'hello there' }] }],
    },
  });
  assertEqual(seeded.status, 200, 'seeded');

  const b = await browser({ viewport: { width: 1280, height: 820 } });
  await b.context.addInitScript((g) => Object.assign(window, g), { __VY_MODE__: 'desktop', __VY_HTTP__: node.url, __VY_API_KEY__: node.tenantKey });
  const page = await b.newPage();
  await page.goto(`${baseUrl}/local/sessions/p/${P}`);
  await page.waitForSelector('#vy-boot', { state: 'detached' });

  // The start screen: starters (the node has a model), and a file dropped on it goes to its composer.
  await page.waitForSelector('[data-testid="start-screen"] .cq-starters');
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['quarterly numbers'], 'notes.txt', { type: 'text/plain' }));
    const target = document.querySelector('[data-testid="start-screen"]');
    target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  });
  await page.waitForSelector('[data-testid="start-screen"] .cq-ref-chip[data-path="uploads/notes.txt"]');
  assertEqual(await page.locator('.cq-pasted-dialog').count(), 0, 'the start screen took the drop, no dialog');
  await page.click('[data-testid="start-screen"] .cq-rich-input');
  await page.keyboard.press('End');
  await page.keyboard.type(' sum these up');
  await shoot(page, 'start');

  // The narrow screenshot showed the chat list in its place: the start screen comes back with its draft.
  await page.waitForSelector('[data-testid="start-screen"] .cq-ref-chip[data-path="uploads/notes.txt"]');
  await node.request('DELETE', '/__standin/requests');
  await page.click('[data-testid="start-screen"] .cq-rich-input');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await until('the new chat opens', async () => /\/s\/[^/]+$/.test(await pathname(page)));
  const chatId = (await pathname(page)).split('/').pop();
  await page.waitForSelector(`.cq-tab-content[data-tab-id="s:${chatId}"] [data-testid="chat-view"]`);
  const log = await requests(node);
  assert(log.some((r) => r.method === 'POST' && r.path === '/api/v1/sessions'), 'a chat was created');
  const turn = log.find((r) => r.method === 'POST' && r.path === `/api/v1/sessions/${chatId}/turns`);
  assert(turn && turn.body.input.includes('uploads/notes.txt') && turn.body.input.includes('sum these up'), `first message with the file: ${JSON.stringify(turn?.body)}`);
  await page.waitForSelector(`.cq-session-item[data-session-id="${chatId}"]`);
  const drafts = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('vyagent.console.entryDraft:')));
  assertEqual(drafts, [], 'no start-screen draft left once sent');

  // The chat's "more" menu offers its details.
  await page.click('.cq-chat-more');
  await page.click('[role="menu"] [role="menuitem"]');
  await page.waitForSelector('.cq-sd-dialog');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.cq-sd-dialog', { state: 'detached' });

  // The switcher from the top bar: it opens at this project's chats; the crumbs lead to the other project.
  await page.click('.topbar [data-action="switch"]');
  await page.waitForSelector('.cq-switcher .cq-sw-body[data-level="chats"]');
  // The current chat is marked once the node's chats are listed.
  await page.waitForSelector(`.cq-switcher [data-section="sessions"] [data-session-id="${chatId}"] .cq-sw-current`);
  await shoot(page, 'switcher', { widths: [1280, 390] });
  await page.click('.cq-switcher [data-crumb="project"]');
  await page.click('.cq-switcher [data-project-id="p2"]');
  await page.click('.cq-switcher [data-section="sessions"] [data-session-id="s_p2"]');
  await page.waitForSelector('.cq-switcher', { state: 'detached' });
  await until('the other project\'s chat', async () => (await pathname(page)) === '/local/sessions/p/p2/s/s_p2');
  await page.waitForSelector('.cq-tab-content[data-tab-id="s:s_p2"] .cq-row[data-kind="assistant"]');

  // Narrow: the app bar's menu opens the switcher; the recent chats lead back to the first project.
  await page.setViewportSize({ width: 390, height: 820 });
  await page.click('.appbar-menu-btn');
  await page.click('.appbar-menu [data-item-id="switch"]');
  await page.waitForSelector(`.cq-switcher [data-section="recent"] [data-session-id="${chatId}"]`);
  await page.click(`.cq-switcher [data-section="recent"] [data-session-id="${chatId}"]`);
  await until('back in the first project', async () => (await pathname(page)) === `/local/sessions/p/${P}/s/${chatId}`);
  await page.waitForSelector(`.cq-tab-content[data-tab-id="s:${chatId}"] [data-testid="chat-view"]`);
  await page.setViewportSize({ width: 1280, height: 820 });

  // A node without any usable model: a project without chats shows the onboarding; the own-key step
  // counts the keyed providers and opens the node's model settings.
  await node.request('POST', '/__standin/llm', { body: { builtin: false, keyed: false } });
  await page.goto(`${baseUrl}/local/sessions/p/p3`);
  await page.waitForSelector('[data-testid="onboarding"][data-step="choice"]');
  await shoot(page, 'onboarding');
  await page.click('[data-testid="onboarding"] [data-option="own"]');
  await page.click('[data-testid="onboarding"] [data-action="continue"]');
  await page.waitForSelector('[data-testid="onboarding"][data-step="own"]');
  assert(await page.isDisabled('[data-testid="onboarding"] [data-action="finish"]'), 'finish waits for a key');
  await shoot(page, 'onboarding-own', { widths: [980], themes: ['light'] });
  await page.click('[data-testid="onboarding"] [data-action="model-settings"]');
  await page.waitForSelector('[role="dialog"]');
});
